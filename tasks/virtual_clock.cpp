/*
 * Plays the system timers by jumping from one due time to the next. Start and RunNext put each
 * countdown at its sorted place and Stop only erases, so the front is always the next to fire.
 */
#include "tasks/virtual_clock.h"

#include <algorithm>
#include <utility>

namespace jtx {

SystemTimerService::Handle VirtualClock::Start(std::uint32_t interval_ms, TTimer& target) {
  if (refuse_ > 0) {
    --refuse_;
    return 0;
  }
  const Handle handle = next_handle_++;
  const Countdown started{handle, interval_ms, now_ + interval_ms, &target};
  timers_.insert(std::upper_bound(timers_.begin(), timers_.end(), started, &Before), started);
  return handle;
}

void VirtualClock::Stop(Handle handle) {
  std::erase_if(timers_, [handle](const Countdown& c) { return c.handle == handle; });
}

std::optional<std::uint64_t> VirtualClock::NextDue() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.front().due;
}

bool VirtualClock::RunNext() {
  if (timers_.empty()) return false;
  Countdown fired = timers_.front();
  now_ = fired.due;
  fired.due += fired.interval;
  std::size_t at = 0;
  // Handles 5 and 4, both due at 1000 with period 1000: 5 fires and is due at 2000, so 4 moves to
  // the front; once 4 has fired, 5 is ahead again.
  for (; at + 1 < timers_.size() && Before(timers_[at + 1], fired); ++at)
    timers_[at] = timers_[at + 1];
  timers_[at] = fired;
  last_fired_ = fired.target;
  // The tick may stop or start countdowns, so nothing of the vector is held across it.
  fired.target->Tick();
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
