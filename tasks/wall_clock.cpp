#include "tasks/wall_clock.h"

#include "tasks/countdowns.h"

#include <algorithm>
#include <utility>

namespace jtx {

WallClock::WallClock(double speed, Source now)
    : speed_(speed), now_(std::move(now)), start_(now_()) {}

std::int64_t WallClock::NowUs() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now_() - start_);
  return static_cast<std::int64_t>(static_cast<double>(elapsed.count()) * speed_ / 1000.0);
}

std::chrono::nanoseconds WallClock::WallTimeUntil(std::int64_t plant_us) const {
  const std::int64_t left = plant_us - NowUs();
  if (left <= 0) return std::chrono::nanoseconds(0);
  // Rounded up, so that a wait ends at or after the due time, never just before it.
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(static_cast<double>(left) * 1000.0 / speed_) + 1);
}

SystemTimerService::Handle WallClock::Start(std::uint32_t interval_ms, TTimer& target) {
  const Handle handle = next_handle_++;
  const std::int64_t interval_us = std::int64_t{interval_ms} * 1000;
  // Counted from the plant millisecond of the start, the resolution of the periods: the tasks
  // started together at the beginning are due together at 1000 ms, as on the virtual clock.
  const std::int64_t start = NowUs() / 1000 * 1000;
  timers_.push_back({handle, interval_us, start + interval_us, &target});
  return handle;
}

void WallClock::Stop(Handle handle) {
  std::erase_if(timers_, [handle](const Countdown& c) { return c.handle == handle; });
}

std::size_t WallClock::NextIndex() const {
  return FirstDue(timers_);
}

std::optional<std::int64_t> WallClock::NextDueUs() const {
  if (timers_.empty()) return std::nullopt;
  return timers_[NextIndex()].due;
}

std::optional<std::int64_t> WallClock::RunDue(std::int64_t now) {
  if (timers_.empty()) return std::nullopt;
  Countdown& next = timers_[NextIndex()];
  if (next.due > now) return std::nullopt;
  // The next due time after now; the periods missed meanwhile are dropped.
  const std::int64_t missed = (now - next.due) / next.interval_us;
  next.due += (missed + 1) * next.interval_us;
  // The tick may stop or start countdowns, so nothing of the vector is held across it.
  TTimer* target = next.target;
  last_fired_ = target;
  target->Tick();
  return now;
}

}  // namespace jtx
