/*
 * Runs a handler on the ticks of a system timer and keeps at most one countdown at the service.
 * The setters store their value and go through Rearm, which stops the old countdown and starts
 * another if the timer is enabled and has an interval and a handler.
 */
#include "tasks/timer.h"

namespace jtx {

TTimer::TTimer(SystemTimerService& service, ExceptionHandler& errors, std::string name)
    : service_(service), errors_(errors), name_(std::move(name)) {}

TTimer::~TTimer() {
  enabled_ = false;
  if (handle_ != 0) service_.Stop(handle_);
}

void TTimer::SetInterval(std::uint32_t interval_ms) {
  if (interval_ms == interval_) return;
  interval_ = interval_ms;
  Rearm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void TTimer::SetOnTimer(Handler handler) {
  std::unique_ptr<Handler> next = handler ? std::make_unique<Handler>(std::move(handler)) : nullptr;
  if (ticking_ > 0 && handler_) retired_.push_back(std::move(handler_));
  handler_ = std::move(next);
  Rearm();
}

void TTimer::Rearm() {
  // The countdown in progress is dropped even when no new one can be had.
  if (handle_ != 0) {
    service_.Stop(handle_);
    handle_ = 0;
  }
  if (interval_ != 0 && enabled_ && handler_) {
    handle_ = service_.Start(interval_, *this);
    // The setting that led here stays stored and the timer stands still; the next change tries
    // again.
    if (handle_ == 0) throw EOutOfResources(kNotEnoughTimers);
  }
}

void TTimer::Tick() {
  if (!handler_) return;
  // Not copied: a handler replaced during the tick is retired, not destroyed, until it ends.
  Handler& handler = *handler_;
  // Counts nested ticks and also unwinds when the exception handler throws. With two ticks
  // running, the inner one leaves the count at 1 and the retired handlers alive. The timer must
  // outlive its tick, as the count is written at the end.
  struct Ticking {
    TTimer& timer;
    explicit Ticking(TTimer& t) : timer(t) { ++timer.ticking_; }
    ~Ticking() {
      if (--timer.ticking_ == 0 && !timer.retired_.empty()) timer.ReleaseRetired();
    }
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;
  } ticking(*this);
  if (observer_ != nullptr) observer_->BeforeTick(*this);
  try {
    handler(*this);
  } catch (...) {
    ReportFailure();
    return;
  }
  if (observer_ != nullptr) observer_->AfterTick(*this);
}

void TTimer::ReleaseRetired() {
  retired_.clear();
}

void TTimer::ReportFailure() {
  const std::exception_ptr error = std::current_exception();
  if (observer_ != nullptr) observer_->TickFailed(*this, error);
  errors_.HandleException(*this, error);
}

}  // namespace jtx
