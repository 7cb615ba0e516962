#include "experiments/lesson_runner.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include <string>
#include <vector>

#include "support/event_loop.h"

namespace jtx {
namespace {

LessonEvent Target(std::uint64_t at, std::size_t branch, std::string text) {
  LessonEvent e;
  e.at_ms = at;
  e.is_target = true;
  e.branch = branch;
  e.text = std::move(text);
  return e;
}

LessonEvent Fault(std::uint64_t at, FaultKind kind, std::size_t index, bool on, double m = 0) {
  LessonEvent e;
  e.at_ms = at;
  e.fault = {kind, index, on, m};
  return e;
}

class LessonRunnerTest : public ::testing::Test {
 protected:
  LessonRunnerTest() { plant.SetFaults(&faults); }

  LessonRunner::Hooks Hooks() {
    return {[this] { return now; },
            [this](std::uint64_t t) { heard.push_back("before " + std::to_string(t)); },
            [this](const LessonEvent& e, std::uint64_t t) {
              heard.push_back("applying " + std::to_string(e.at_ms) + " at " + std::to_string(t));
            },
            [this](const LessonEvent& e, std::uint64_t) {
              heard.push_back(e.is_target ? "target " + plant.targets[e.branch].Text()
                                          : "fault " + std::to_string(faults.Any()));
            }};
  }
  std::array<TextValue*, 3> Targets() {
    return {&plant.targets[0], &plant.targets[1], &plant.targets[2]};
  }

  PlainPlant plant;
  PlantFaults faults{0};
  std::uint64_t now = 0;
  std::vector<std::string> heard;
};

// Each event when the plant's time reaches it, in order; those that came due while the loop
// was busy all at once, after one look back at what stood before them.
TEST_F(LessonRunnerTest, AppliesEachEventOnceItsTimeHasCome) {
  LessonRunner runner(plant.Objects(), Targets(),
                      {Target(0, 1, "23"), Fault(40, FaultKind::kValveStuck, 0, true),
                       Target(40, 2, "abc"), Fault(60, FaultKind::kValveStuck, 0, false)},
                      Hooks());
  // The event at 0 is applied as the runner comes up, before any run.
  EXPECT_EQ(runner.Applied(), 1u);
  EXPECT_EQ(plant.targets[1].Text(), "23");
  EXPECT_EQ(runner.NextAt(), std::optional<std::uint64_t>(40));

  // The clock stands: its timer fires and finds nothing due.
  testing::RunFor(80);
  EXPECT_EQ(runner.Applied(), 1u);

  // The plant's time jumps past two moments: everything due comes at once, in order.
  now = 75;
  EXPECT_TRUE(testing::RunUntil([&] { return runner.Applied() == 4; }, 2000));
  EXPECT_FALSE(runner.NextAt());
  EXPECT_FALSE(faults.Active(FaultKind::kValveStuck, 0));
  EXPECT_EQ(plant.targets[2].Text(), "abc");
  const std::vector<std::string> expected = {
      "before 0", "applying 0 at 0",   "target 23",  "before 75",         "applying 40 at 75",
      "fault 1",  "applying 40 at 75", "target abc", "applying 60 at 75", "fault 0"};
  EXPECT_EQ(heard, expected);
}

// On a clock that runs, nothing comes before its time, and a lesson without events waits for
// nothing.
TEST_F(LessonRunnerTest, NothingComesEarly) {
  QElapsedTimer clock;
  clock.start();
  std::vector<std::uint64_t> at;
  LessonRunner::Hooks hooks;
  hooks.now = [&] { return static_cast<std::uint64_t>(clock.elapsed()); };
  hooks.applied = [&](const LessonEvent& e, std::uint64_t t) {
    EXPECT_GE(t, e.at_ms);
    at.push_back(t);
  };
  LessonRunner runner(plant.Objects(), Targets(), {Target(30, 0, "21"), Target(90, 0, "22")},
                      hooks);
  EXPECT_TRUE(testing::RunUntil([&] { return runner.Applied() == 2; }, 3000));
  ASSERT_EQ(at.size(), 2u);
  EXPECT_GE(at[0], 30u);
  EXPECT_GE(at[1], 90u);
  EXPECT_EQ(plant.targets[0].Text(), "22");

  LessonRunner empty(plant.Objects(), Targets(), {}, hooks);
  EXPECT_EQ(empty.Applied(), 0u);
  EXPECT_FALSE(empty.NextAt());
}

}  // namespace
}  // namespace jtx
