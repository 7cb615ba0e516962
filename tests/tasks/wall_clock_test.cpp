#include "tasks/wall_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_errors.h"

namespace jtx {
namespace {

using namespace std::chrono_literals;

// A wall clock on a steady time the test moves by hand.
class WallClockTest : public ::testing::Test {
 protected:
  WallClock MakeClock(double speed) {
    return WallClock(speed, [this] { return std::chrono::steady_clock::time_point(wall_); });
  }
  // Runs every tick due at the wall time `t` since the start; returns the timers' names.
  std::vector<std::string> RunAt(WallClock& clock, std::chrono::microseconds t) {
    wall_ = t;
    ran_.clear();
    while (clock.RunDue()) {
    }
    return ran_;
  }
  TTimer::Handler Record(const char* name) {
    return [this, name](TTimer&) { ran_.push_back(name); };
  }

  std::chrono::nanoseconds wall_{0};
  std::vector<std::string> ran_;
  testing::RecordingErrors errors;
};

TEST_F(WallClockTest, LateTicksComeOnceAndKeepTheirBeat) {
  WallClock clock = MakeClock(1.0);
  TTimer timer(clock, errors, "T");
  timer.SetInterval(500);
  timer.SetOnTimer(Record("T"));
  EXPECT_EQ(clock.NextDueUs(), 500000);
  EXPECT_TRUE(RunAt(clock, 499999us).empty());
  EXPECT_EQ(RunAt(clock, 500ms), std::vector<std::string>{"T"});
  // 1.7 s late: three periods missed, one tick, and the next on the old beat.
  EXPECT_EQ(RunAt(clock, 2700ms), std::vector<std::string>{"T"});
  EXPECT_EQ(clock.NextDueUs(), 3000000);
  EXPECT_TRUE(RunAt(clock, 2999ms).empty());
  EXPECT_EQ(RunAt(clock, 3000ms), std::vector<std::string>{"T"});
}

TEST_F(WallClockTest, CountdownsStartOnTheirMillisecond) {
  WallClock clock = MakeClock(1.0);
  wall_ = 300us;  // the tasks are started a little after the clock, one after the other
  TTimer first(clock, errors, "first");
  first.SetInterval(1000);
  first.SetOnTimer(Record("first"));
  wall_ = 900us;
  TTimer second(clock, errors, "second");
  second.SetInterval(500);
  second.SetOnTimer(Record("second"));
  EXPECT_EQ(RunAt(clock, 500ms), std::vector<std::string>{"second"});
  EXPECT_EQ(RunAt(clock, 1000ms), (std::vector<std::string>{"second", "first"}))
      << "both due at 1000 ms, as on the virtual clock";
  wall_ = 1700us + 1000ms;
  TTimer third(clock, errors, "third");
  third.SetInterval(400);
  third.SetOnTimer(Record("third"));
  EXPECT_TRUE(RunAt(clock, 1400ms).empty());
  EXPECT_EQ(RunAt(clock, 1401ms), std::vector<std::string>{"third"}) << "started in ms 1001";
}

TEST_F(WallClockTest, PlantTimeRunsAtTheSpeed) {
  WallClock fast = MakeClock(4.0);
  TTimer timer(fast, errors, "T");
  timer.SetInterval(2000);
  timer.SetOnTimer(Record("T"));
  EXPECT_EQ(fast.WallTimeUntil(2000000), std::chrono::nanoseconds(500ms) + 1ns);
  EXPECT_TRUE(RunAt(fast, 499ms).empty());
  EXPECT_EQ(RunAt(fast, 500ms), std::vector<std::string>{"T"});
  EXPECT_EQ(fast.NowUs(), 2000000);
  EXPECT_EQ(fast.WallTimeUntil(1000000), 0ns) << "passed";

  wall_ = 0ns;
  WallClock slow = MakeClock(0.1);
  TTimer other(slow, errors, "S");
  other.SetInterval(500);
  other.SetOnTimer(Record("S"));
  EXPECT_TRUE(RunAt(slow, 4999ms).empty());
  EXPECT_EQ(RunAt(slow, 5000ms), std::vector<std::string>{"S"});
}

TEST_F(WallClockTest, SameMomentNewestFirstAndAChangeRestartsFromTheRequest) {
  WallClock clock = MakeClock(1.0);
  TTimer a(clock, errors, "A");
  TTimer b(clock, errors, "B");
  a.SetInterval(1000);
  a.SetOnTimer(Record("A"));
  b.SetInterval(500);
  b.SetOnTimer([this](TTimer& sender) {
    ran_.push_back("B");
    sender.SetInterval(700);  // from the request on: next at t + 700
  });
  EXPECT_EQ(RunAt(clock, 500ms), std::vector<std::string>{"B"});
  EXPECT_EQ(clock.NextDueUs(), 1000000);
  EXPECT_EQ(RunAt(clock, 1000ms), std::vector<std::string>{"A"});
  EXPECT_EQ(RunAt(clock, 1200ms), std::vector<std::string>{"B"});
  // Two countdowns due at the same moment: the one started last runs first.
  wall_ = 0ns;
  WallClock tie = MakeClock(1.0);
  TTimer first(tie, errors, "first");
  TTimer second(tie, errors, "second");
  first.SetInterval(100);
  first.SetOnTimer(Record("first"));
  second.SetInterval(100);
  second.SetOnTimer(Record("second"));
  EXPECT_EQ(RunAt(tie, 100ms), (std::vector<std::string>{"second", "first"}));
  first.SetEnabled(false);
  EXPECT_EQ(RunAt(tie, 200ms), std::vector<std::string>{"second"}) << "a stopped timer is gone";
}

}  // namespace
}  // namespace jtx
