#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tasks/timer.h"

namespace jtx {

// System timers on a virtual clock in milliseconds. A run takes no time. Countdowns due at the
// same millisecond fire the most recently started one first. Firings are delivered at once, so
// no tick is ever pending for long.
class VirtualClock : public SystemTimerService {
 public:
  Handle Start(std::uint32_t interval_ms, TTimer& target) override;
  void Stop(Handle handle) override;

  std::uint64_t Now() const { return now_; }
  // When the next tick is due, if any timer runs.
  std::optional<std::uint64_t> NextDue() const;
  // The same, or `none` when no timer runs.
  std::uint64_t NextDueOr(std::uint64_t none) const {
    return timers_.empty() ? none : timers_.front().due;
  }
  // Moves the clock to the next due time and runs that one tick. False when no timer runs.
  bool RunNext();
  // The timer of the last tick RunNext delivered, or nullptr before the first.
  const TTimer* LastFired() const { return last_fired_; }
  // Runs every tick due at or before `t`, then sets the clock to `t` (never backwards).
  void RunUntil(std::uint64_t t);
  // Makes the service refuse the next `count` starts (a system out of timers).
  void RefuseStarts(int count) { refuse_ = count; }
  std::size_t ActiveTimers() const { return timers_.size(); }

 private:
  struct Countdown {
    Handle handle;
    std::uint32_t interval;
    std::uint64_t due;
    TTimer* target;
  };
  // Whether `a` fires before `b`: due first, or due at once and started later.
  static bool Before(const Countdown& a, const Countdown& b) {
    return a.due < b.due || (a.due == b.due && a.handle > b.handle);
  }

  // In the order they fire, the next one first: a tick moves only the countdown it fired.
  std::vector<Countdown> timers_;
  std::uint64_t now_ = 0;
  const TTimer* last_fired_ = nullptr;
  Handle next_handle_ = 1;
  int refuse_ = 0;
};

}  // namespace jtx
