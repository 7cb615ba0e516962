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
  handler_ = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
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
    if (handle_ == 0) throw EOutOfResources(kNotEnoughTimers);
  }
}

void TTimer::Tick() {
  if (!handler_) return;
  // Held, so that a handler may replace OnTimer while it runs.
  const std::shared_ptr<const Handler> handler = handler_;
  try {
    (*handler)(*this);
  } catch (...) {
    errors_.HandleException(*this, std::current_exception());
  }
}

}  // namespace jtx
