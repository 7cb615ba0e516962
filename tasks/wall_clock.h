#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tasks/timer.h"

namespace jtx {

// System timers on the wall clock, for the headless plant in real time. Plant time runs `speed`
// times as fast as the steady clock, from the clock's creation; it is counted in microseconds.
// A countdown started at s (in whole plant milliseconds) with period I is due at s + I,
// s + 2I, ...; a tick that comes late is followed by the next of these times after it, so missed
// periods are dropped, never made up in a burst. Countdowns due at the same moment fire the most
// recently started one first. The owner waits until the next due time and calls RunDue; nothing
// here sleeps.
class WallClock : public SystemTimerService {
 public:
  using Source = std::function<std::chrono::steady_clock::time_point()>;

  explicit WallClock(double speed, Source now = &std::chrono::steady_clock::now);

  Handle Start(std::uint32_t interval_ms, TTimer& target) override;
  void Stop(Handle handle) override;

  // Plant time since the clock's creation.
  std::int64_t NowUs() const;
  // When the next tick is due, if any timer runs.
  std::optional<std::int64_t> NextDueUs() const;
  // Runs the tick of the earliest countdown due by now, if there is one, and returns the plant
  // time it ran at.
  std::optional<std::int64_t> RunDue() { return RunDue(NowUs()); }
  // The same at plant time `now_us`, one reading of the clock the owner works in, so that what it
  // does between two readings shares one time.
  std::optional<std::int64_t> RunDue(std::int64_t now_us);
  // The timer of the last tick RunDue delivered, or nullptr before the first.
  const TTimer* LastFired() const { return last_fired_; }
  // The wall time until plant time `plant_us`; zero once it has passed.
  std::chrono::nanoseconds WallTimeUntil(std::int64_t plant_us) const;

 private:
  struct Countdown {
    Handle handle;
    std::int64_t interval_us;
    std::int64_t due;  // plant time, microseconds
    TTimer* target;
  };
  std::size_t NextIndex() const;

  double speed_;
  Source now_;
  std::chrono::steady_clock::time_point start_;
  std::vector<Countdown> timers_;
  const TTimer* last_fired_ = nullptr;
  Handle next_handle_ = 1;
};

}  // namespace jtx
