#include "shell/qt_timers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace jtx {
namespace {

const QEvent::Type kDeliveryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Below Qt::LowEventPriority, at which repaint requests travel.
constexpr int kDeliveryPriority = INT_MIN / 2;

}  // namespace

QtTimerService::QtTimerService(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtTimerService::~QtTimerService() {
  for (const auto& [handle, countdown] : countdowns_) killTimer(countdown.qt_timer);
  QCoreApplication::removePostedEvents(this, kDeliveryEvent);
}

SystemTimerService::Handle QtTimerService::Start(std::uint32_t interval_ms, TTimer& target) {
  // Qt counts in int; a zero period would spin the loop.
  const int interval = static_cast<int>(std::clamp<std::uint32_t>(interval_ms, 1, INT_MAX));
  const int qt_timer = startTimer(interval, Qt::PreciseTimer);
  if (qt_timer == 0) return 0;
  const Handle handle = next_handle_++;
  countdowns_.emplace(handle, Countdown{&target, qt_timer, false});
  by_qt_timer_.emplace(qt_timer, handle);
  return handle;
}

void QtTimerService::Stop(Handle handle) {
  const auto it = countdowns_.find(handle);
  if (it == countdowns_.end()) return;
  killTimer(it->second.qt_timer);
  by_qt_timer_.erase(it->second.qt_timer);
  if (it->second.pending) --pending_count_;
  countdowns_.erase(it);
  if (pending_count_ == 0) pending_order_.clear();
}

bool QtTimerService::TickPending(Handle handle) const {
  const auto it = countdowns_.find(handle);
  return it != countdowns_.end() && it->second.pending;
}

void QtTimerService::SetDelivering(bool on) {
  delivering_ = on;
  if (on && pending_count_ > 0) PostDelivery();
}

void QtTimerService::PostDelivery() {
  if (delivery_posted_) return;
  delivery_posted_ = true;
  other_events_ = 0;  // what came before the post was not waiting behind the tick
  QCoreApplication::postEvent(this, new QEvent(kDeliveryEvent), kDeliveryPriority);
}

void QtTimerService::timerEvent(QTimerEvent* event) {
  const auto id = by_qt_timer_.find(event->timerId());
  if (id == by_qt_timer_.end()) return;
  Countdown& countdown = countdowns_.at(id->second);
  if (countdown.pending) return;  // merges into the tick already waiting
  countdown.pending = true;
  ++pending_count_;
  pending_order_.push_back(id->second);
  if (delivering_) PostDelivery();
}

bool QtTimerService::event(QEvent* event) {
  if (event->type() != kDeliveryEvent) return QObject::event(event);
  delivery_posted_ = false;
  if (!delivering_ || pending_count_ == 0) return true;
  // Something else was dispatched since the post: the tick waits for a pass without any.
  if (other_events_ != 0) {
    PostDelivery();
    return true;
  }
  DeliverOne();
  return true;
}

void QtTimerService::DeliverOne() {
  while (!pending_order_.empty()) {
    const Handle handle = pending_order_.front();
    pending_order_.pop_front();
    const auto it = countdowns_.find(handle);
    if (it == countdowns_.end() || !it->second.pending) continue;
    it->second.pending = false;
    --pending_count_;
    TTimer& target = *it->second.target;
    // Posted before the tick runs: a modal loop inside the tick keeps delivering the others.
    if (pending_count_ > 0) PostDelivery();
    target.Tick();
    other_events_ = 0;  // dispatched by the tick itself, all done
    if (delivering_ && pending_count_ > 0) PostDelivery();
    return;
  }
}

bool QtTimerService::eventFilter(QObject* watched, QEvent*) {
  if (watched != this) ++other_events_;
  return false;
}

}  // namespace jtx
