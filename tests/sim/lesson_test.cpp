#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plant/numbers.h"
#include "rows/row_reader.h"
#include "sim/simulator.h"

namespace jtx {
namespace {

// A row as the tests look at it.
struct Seen {
  std::uint64_t t_ms;
  std::array<std::int32_t, 3> openings;
  std::array<double, 3> temperatures;
  std::array<std::uint32_t, 3> intervals;
  std::array<std::string, 3> faults;
  std::array<double, 3> seen;
  std::array<std::string, 3> targets;
};

std::vector<Seen> Simulate(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseSimOptions(args);
  EXPECT_TRUE(parsed.options) << parsed.error;
  if (!parsed.options) return {};
  std::vector<Seen> rows;
  RowReader reader([&](const PlantRow& row, std::size_t) {
    Seen s{row.t_ms, row.openings, {}, row.intervals, {}, row.seen, {}};
    for (std::size_t i = 0; i < 3; ++i) {
      s.temperatures[i] = static_cast<double>(TemperatureOf(row.offsets[i]));
      s.faults[i] = std::string(row.faults[i]);
      s.targets[i] = std::string(row.targets[i]);
    }
    rows.push_back(s);
    return true;
  });
  EXPECT_TRUE(RunSimulation(*parsed.options, parsed.options->separator.value_or(U'.'),
                            [&](std::string_view chunk) { return reader.Feed(chunk); }));
  EXPECT_TRUE(reader.Finish()) << reader.Error();
  return rows;
}

std::string Lesson(const char* name) {
  return std::string(JTX_LESSONS) + "/" + name;
}

// The mean of `value` over the rows from `from` up to `to` minutes.
template <class Value>
double Mean(const std::vector<Seen>& rows, double from, double to, Value value) {
  double sum = 0;
  int count = 0;
  for (const Seen& row : rows) {
    const double minute = static_cast<double>(row.t_ms) / 60000.0;
    if (minute < from || minute > to) continue;
    sum += value(row);
    ++count;
  }
  EXPECT_GT(count, 0);
  return sum / count;
}

// A cold snap: the branch it comes to opens its valve further, to about 60 %, and keeps its band;
// the others stay about half open; when it is over, the branch goes back.
TEST(ShippedLessons, AColdSnapOpensItsBranchsValveFurther) {
  const auto rows =
      Simulate({"--lesson", Lesson("studena-fronta.toml"), "--sample", "1000", "--faults"});
  ASSERT_EQ(rows.size(), 3601u);
  const auto opening = [](std::size_t b) {
    return [b](const Seen& r) { return double(r.openings[b]); };
  };
  const auto temperature = [](std::size_t b) {
    return [b](const Seen& r) { return r.temperatures[b]; };
  };
  EXPECT_NEAR(Mean(rows, 15, 40, opening(0)), 60, 2.5);
  EXPECT_NEAR(Mean(rows, 15, 40, opening(1)), 50, 1.5);
  EXPECT_NEAR(Mean(rows, 15, 40, opening(2)), 50, 1.5);
  EXPECT_NEAR(Mean(rows, 15, 40, temperature(0)), 22.5, 0.6) << "branch 1 still holds its band";
  EXPECT_NEAR(Mean(rows, 45, 60, opening(0)), 50, 1.5) << "and goes back when it is over";
  EXPECT_EQ(rows[599].faults[0], "");
  EXPECT_EQ(rows[600].faults[0], "heat_load=-0.05") << "from its millisecond on";
  EXPECT_EQ(rows[2399].faults[0], "heat_load=-0.05");
  EXPECT_EQ(rows[2400].faults[0], "");
}

// A stuck valve: whatever its controller asks, branch 2's valve stays at 49 % and its temperature
// falls instead of rising to the new target; freed, it rises to it.
TEST(ShippedLessons, AStuckValveKeepsItsBranchFromItsTarget) {
  const auto rows =
      Simulate({"--lesson", Lesson("zaseknuty-ventil.toml"), "--sample", "1000", "--faults"});
  ASSERT_EQ(rows.size(), 3601u);
  for (std::size_t s = 1001; s < 2400; ++s) ASSERT_EQ(rows[s].openings[1], 49) << s;
  EXPECT_EQ(rows[1001].faults[1], "valve_stuck");
  EXPECT_LT(rows[2399].temperatures[1], rows[1200].temperatures[1] - 5) << "it cooled";
  EXPECT_LT(rows[2399].temperatures[1], 15);
  EXPECT_NEAR(Mean(rows, 50, 60, [](const Seen& r) { return r.temperatures[1]; }), 23.5, 0.6);
}

// A drifting sensor: its controller holds what it sees, so the true temperature of branch 3 ends
// about 2 °C below the others; with noise its valve turns more often.
TEST(ShippedLessons, ADriftingSensorLowersTheTrueTemperature) {
  const auto rows =
      Simulate({"--lesson", Lesson("ujizdejici-cidlo.toml"), "--sample", "1000", "--faults"});
  ASSERT_EQ(rows.size(), 4201u);
  const auto temperature = [](std::size_t b) {
    return [b](const Seen& r) { return r.temperatures[b]; };
  };
  const double drop = Mean(rows, 35, 50, temperature(0)) - Mean(rows, 35, 50, temperature(2));
  EXPECT_NEAR(drop, 2, 0.5);
  EXPECT_NEAR(Mean(rows, 35, 50, [](const Seen& r) { return r.seen[2] - r.temperatures[2]; }), 2,
              0.05)
      << "it sees 2 °C more than there is, less what the model moved since its last run";
  const auto reversals = [&](double from, double to) {
    int count = 0;
    int last = 0;
    for (std::size_t s = 1; s < rows.size(); ++s) {
      const double minute = static_cast<double>(rows[s].t_ms) / 60000.0;
      if (minute < from || minute > to) continue;
      const int step = rows[s].openings[2] - rows[s - 1].openings[2];
      if (step == 0) continue;
      const int direction = step > 0 ? 1 : -1;
      if (last != 0 && direction != last) ++count;
      last = direction;
    }
    return count;
  };
  EXPECT_GT(reversals(50, 70), 2 * reversals(30, 50)) << "noise makes the valve hunt";
}

// A lesson runs the same twice, and its noise follows its seed.
TEST(ShippedLessons, TheSameLessonRunsTheSameTwiceAndTheSeedDecidesTheNoise) {
  const auto args = std::vector<std::string>{"--lesson", Lesson("ujizdejici-cidlo.toml"),
                                             "--faults", "--duration", "3600"};
  const auto seen = [](const std::vector<Seen>& rows) {
    std::vector<std::string> s;
    for (const Seen& r : rows) s.push_back(std::to_string(r.seen[2]));
    return s;
  };
  const auto once = Simulate(args);
  EXPECT_EQ(seen(Simulate(args)), seen(once));
  auto other = args;
  other.insert(other.end(), {"--seed", "7"});
  EXPECT_NE(seen(Simulate(other)), seen(once));
}

// The options say over the lesson; on one millisecond the lesson's target change comes first and
// an --at of the same millisecond stands.
TEST(Lessons, TheOptionsSayOverTheLesson) {
  const auto rows =
      Simulate({"--lesson", Lesson("zaseknuty-ventil.toml"), "--duration", "1300", "--sample",
                "100000", "--targets", "--at", "1200000:2=15", "--target", "2=19"});
  ASSERT_EQ(rows.size(), 14u) << "--duration over the lesson's hour";
  EXPECT_EQ(rows[0].targets[1], "19") << "--target over the lesson's start";
  EXPECT_EQ(rows[12].t_ms, 1200000u);
  EXPECT_EQ(rows[12].targets[1], "15") << "--at after the lesson's own change to 23";
  const auto lesson = Simulate({"--lesson", Lesson("studena-fronta.toml"), "--sample", "3600000",
                                "--targets", "--decimal-separator", "."});
  ASSERT_EQ(lesson.size(), 2u);
  EXPECT_EQ(lesson[0].targets[0], "22");
}

}  // namespace
}  // namespace jtx
