#include "tasks/virtual_clock.h"

#include <algorithm>

#include "tasks/countdowns.h"

namespace jtx {

SystemTimerService::Handle VirtualClock::Start(std::uint32_t interval_ms, TTimer& target) {
  if (refuse_ > 0) {
    --refuse_;
    return 0;
  }
  const Handle handle = next_handle_++;
  timers_.push_back({handle, interval_ms, now_ + interval_ms, &target});
  next_ = kUnknown;
  return handle;
}

void VirtualClock::Stop(Handle handle) {
  std::erase_if(timers_, [handle](const Countdown& c) { return c.handle == handle; });
  next_ = kUnknown;
}

std::size_t VirtualClock::NextIndex() const {
  if (next_ == kUnknown) next_ = FirstDue(timers_);
  return next_;
}

std::optional<std::uint64_t> VirtualClock::NextDue() const {
  if (timers_.empty()) return std::nullopt;
  return timers_[NextIndex()].due;
}

bool VirtualClock::RunNext() {
  if (timers_.empty()) return false;
  Countdown& next = timers_[NextIndex()];
  now_ = next.due;
  next.due += next.interval;
  next_ = kUnknown;
  // The tick may stop or start countdowns, so nothing of the vector is held across it.
  TTimer* target = next.target;
  target->Tick();
  return true;
}

void VirtualClock::RunUntil(std::uint64_t t) {
  while (true) {
    const auto due = NextDue();
    if (!due || *due > t) break;
    RunNext();
  }
  now_ = std::max(now_, t);
}

}  // namespace jtx
