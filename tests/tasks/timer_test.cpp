/*
 * Checks timers, alone or a few together, on a virtual clock moved by hand. Handlers note the
 * clock's time or their timer's name, and RunUntil fires the ticks due up to the given moment, so
 * the expected lists are exact schedules in milliseconds. An error that leaves a handler ends up
 * in the recording error handler, while one raised outside a run reaches the test itself.
 */
#include "tasks/timer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/recording_errors.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  // Runs every tick up to `t` and returns the times of `timer`'s ticks.
  std::vector<std::uint64_t> TicksUntil(std::uint64_t t) {
    // Old ticks go first, so a second call returns only those since the first.
    ticks.clear();
    clock.RunUntil(t);
    return ticks;
  }

  VirtualClock clock;
  testing::RecordingErrors errors;
  std::vector<std::uint64_t> ticks;
};

TEST_F(TimerTest, StartsOnlyWithIntervalEnabledAndHandler) {
  TTimer timer(clock, errors);
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.Running());
  timer.SetInterval(500);
  EXPECT_FALSE(timer.Running()) << "no handler yet";
  // The handler completes the three conditions, so the countdown starts here, at 0, and ticks at
  // 500, 1000 and 1500; the next, at 2000, lies beyond 1600.
  timer.SetOnTimer([&](TTimer&) { ticks.push_back(clock.Now()); });
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(TicksUntil(1600), (std::vector<std::uint64_t>{500, 1000, 1500}));

  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  // The handler is still attached, so this starts the timer again, and it is the disabling that
  // stops it.
  timer.SetInterval(500);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(clock.ActiveTimers(), 0u);
}

TEST_F(TimerTest, EqualRequestKeepsTheBeatAndAChangeRestartsFromTheRequest) {
  TTimer timer(clock, errors);
  std::vector<std::uint32_t> requests{500, 1500, 1500, 500};
  std::size_t run = 0;
  timer.SetInterval(500);
  timer.SetOnTimer([&](TTimer& sender) {
    ticks.push_back(clock.Now());
    if (run < requests.size()) sender.SetInterval(requests[run++]);
  });
  // 500: equal request; 1000: 500 -> 1500; 2500: equal; 4000: 1500 -> 500.
  EXPECT_EQ(TicksUntil(5000), (std::vector<std::uint64_t>{500, 1000, 2500, 4000, 4500, 5000}));

  // A change between ticks counts from the moment of the change.
  clock.RunUntil(5200);
  // Counting from the last tick at 5000 would give 5300 instead of 5500.
  timer.SetInterval(300);
  EXPECT_EQ(TicksUntil(6100), (std::vector<std::uint64_t>{5500, 5800, 6100}));
}

TEST_F(TimerTest, FailingTaskIsReportedAndKeepsTicking) {
  TTimer timer(clock, errors, "Timer1");
  timer.SetInterval(500);
  timer.SetOnTimer([&](TTimer&) {
    ticks.push_back(clock.Now());
    throw EConvertError("'abc' is not a valid floating point value");
  });
  EXPECT_EQ(TicksUntil(1500), (std::vector<std::uint64_t>{500, 1000, 1500}));
  EXPECT_EQ(errors.Reports().size(), 3u);
  EXPECT_EQ(errors.Lines()[0], "Timer1: 'abc' is not a valid floating point value.");
  EXPECT_EQ(timer.Interval(), 500u);
  EXPECT_TRUE(timer.Running());
}

TEST_F(TimerTest, RefusedRearmRaisesAndLeavesTheTimerStopped) {
  TTimer timer(clock, errors, "Timer2");
  timer.SetInterval(600);
  timer.SetOnTimer([&](TTimer& sender) {
    ticks.push_back(clock.Now());
    // The refusal hits the restart that SetInterval makes while the handler runs, so the error
    // counts as a failed run and is reported. The new period of 1800 is kept although no countdown
    // runs.
    clock.RefuseStarts(1);
    sender.SetInterval(1800);
  });
  EXPECT_EQ(TicksUntil(10000), (std::vector<std::uint64_t>{600}));
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Timer2: Not enough timers available."}));
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.Interval(), 1800u);
}

// The handler is attached outside a run, so the error goes to the caller and nothing is reported.
TEST_F(TimerTest, RefusalWhileAttachingTheHandlerEscapes) {
  TTimer timer(clock, errors);
  clock.RefuseStarts(1);
  try {
    timer.SetOnTimer([](TTimer&) {});
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "Not enough timers available");
    EXPECT_STREQ(e.ClassName(), "EOutOfResources");
  }
  EXPECT_FALSE(timer.Running());
  EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(TimerTest, SimultaneousTicksRunTheNewestCountdownFirst) {
  std::vector<std::string> order;
  std::vector<std::unique_ptr<TTimer>> timers;
  for (const char* name : {"A", "B", "C"}) {
    timers.push_back(std::make_unique<TTimer>(clock, errors, name));
    timers.back()->SetInterval(100);
    timers.back()->SetOnTimer([&](TTimer& sender) { order.push_back(sender.Name()); });
  }
  clock.RunUntil(100);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));

  // A restarted countdown is the newest one.
  order.clear();
  clock.RunUntil(150);
  // A's countdown is now the latest started, so at 200 it moves from last place to first, while C
  // still comes before B.
  timers[0]->SetInterval(50);  // due at 200, like the others
  clock.RunUntil(200);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B"}));
}

TEST_F(TimerTest, DestroyingStopsTheCountdown) {
  {
    TTimer timer(clock, errors);
    timer.SetOnTimer([&](TTimer&) { ticks.push_back(clock.Now()); });
    EXPECT_EQ(clock.ActiveTimers(), 1u);
  }
  EXPECT_EQ(clock.ActiveTimers(), 0u);
  EXPECT_FALSE(clock.RunNext());
}

TEST_F(TimerTest, HandlerMayReplaceItselfWhileRunning) {
  TTimer timer(clock, errors);
  int second = 0;
  // The first handler runs at 1000 and swaps itself out; the second counts the ticks at 2000 and
  // 3000.
  timer.SetOnTimer([&](TTimer& sender) { sender.SetOnTimer([&](TTimer&) { ++second; }); });
  clock.RunUntil(3000);
  EXPECT_EQ(second, 2);
}

TEST_F(TimerTest, ReplacedHandlerLivesUntilItsRunEnds) {
  // Captures beyond any small-object buffer, read after the handler has replaced itself: the
  // sanitizer build sees a handler freed under its own run.
  TTimer timer(clock, errors);
  std::vector<std::string> seen;
  const std::string name(64, 'x');
  const std::array<int, 16> numbers{1, 2, 3};
  // Name and numbers are copied into the closure, so these copies live only as long as the handler
  // does.
  timer.SetOnTimer([&seen, name, numbers](TTimer& sender) {
    sender.SetOnTimer([&seen](TTimer&) { seen.push_back("second"); });
    seen.push_back(name + std::to_string(numbers[2]));
  });
  clock.RunUntil(2000);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(64, 'x') + "3", "second"}));
}

}  // namespace
}  // namespace jtx
