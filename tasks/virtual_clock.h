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
    return timers_.empty() ? none : timers_[NextIndex()].due;
  }
  // Moves the clock to the next due time and runs that one tick. False when no timer runs.
  bool RunNext();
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
  std::size_t NextIndex() const;

  std::vector<Countdown> timers_;
  // The index NextIndex found, until the countdowns change: asking when the next tick is due and
  // then running it looks once.
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  mutable std::size_t next_ = kUnknown;
  std::uint64_t now_ = 0;
  Handle next_handle_ = 1;
  int refuse_ = 0;
};

}  // namespace jtx
