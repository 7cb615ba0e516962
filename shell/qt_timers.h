#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "tasks/timer.h"

class QEvent;
class QTimerEvent;

namespace jtx {

// System timers on the Qt event loop of the user-interface thread.
//
// A countdown is a precise Qt timer whose firing only marks its task pending; a task has at
// most one pending tick, so firings while it waits merge and missed periods are never made up.
// Pending ticks are handed out one at a time at the lowest priority: through a posted event that
// ranks below every other posted event, and only in a loop pass that follows one in which nothing
// else at all was dispatched (input, repaints, other timers, posted events); what a tick itself
// dispatches before it returns (its synchronous repaints, a report's modal loop) is over by then
// and holds back nothing. Nothing is posted while no tick is pending, so the thread sleeps
// between events.
//
// Delivery starts switched off: firings before SetDelivering(true) only mark their tasks pending.
class QtTimerService : public QObject, public SystemTimerService {
 public:
  explicit QtTimerService(QObject* parent = nullptr);
  ~QtTimerService() override;
  QtTimerService(const QtTimerService&) = delete;
  QtTimerService& operator=(const QtTimerService&) = delete;

  Handle Start(std::uint32_t interval_ms, TTimer& target) override;
  void Stop(Handle handle) override;

  void SetDelivering(bool on);

  std::size_t ActiveTimers() const { return countdowns_.size(); }
  bool TickPending(Handle handle) const;

 protected:
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Countdown {
    TTimer* target;
    int qt_timer;
    bool pending;
  };

  void PostDelivery();
  void DeliverOne();

  std::unordered_map<Handle, Countdown> countdowns_;
  std::unordered_map<int, Handle> by_qt_timer_;
  std::deque<Handle> pending_order_;  // may hold handles stopped since; skipped on delivery
  std::size_t pending_count_ = 0;
  Handle next_handle_ = 1;
  bool delivering_ = false;
  bool delivery_posted_ = false;
  std::uint64_t other_events_ = 0;  // dispatched to anything but this since the delivery was posted
};

}  // namespace jtx
