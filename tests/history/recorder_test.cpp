#include "history/recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recorded_run.h"

namespace jtx {
namespace {

using testing::RecordedCsv;
using testing::RecordRun;
using testing::Simulate;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every second of the record is the simulator's sample of that second, texts included: the
// runs, the failures and their reports, target changes between runs, at a run's millisecond and
// on a whole second, texts that need quoting, a comma as decimal separator, and two branches
// failing by turns.
TEST(PlantRecorder, EverySecondIsTheSimulatorsSample) {
  const std::vector<std::vector<std::string>> scenarios = {
      {"--duration", "1800", "--target", "1=24", "--target", "2=18", "--target", "3=22"},
      {"--duration", "600", "--target", "1=25", "--at", "5000:2=abc", "--at", "7000:2=19", "--at",
       "65000:3=1e600", "--at", "120500:1=-5", "--at", "121000:1=  21  ", "--at",
       "300001:2=", "--at", "310999:2=23"},
      {"--duration", "300", "--decimal-separator", ",", "--target", "1=22,5", "--at",
       "30000:3=a\"b\nc,d", "--at", "40000:3=20.5", "--at", "50000:3=19,75"},
      {"--duration", "120", "--target", "1=abc", "--target", "2=xyz", "--at", "60000:1=30"},
  };
  for (const auto& args : scenarios) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto recorder = RecordRun(args);
    const std::string expected = Simulate(With(args, {"--sample", "1000", "--targets"}));
    const std::string recorded = RecordedCsv(*recorder, 0, recorder->NextSecond() * 1000);
    const auto want = Lines(expected);
    const auto got = Lines(recorded);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    }
  }
}

// Numeric columns of the simulator's CSV by name; for rows without line breaks in fields.
std::vector<std::map<std::string, double>> Numbers(const std::string& csv) {
  const auto lines = Lines(csv);
  std::vector<std::string> keys;
  std::vector<std::map<std::string, double>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream in(lines[i]);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (i == 0) {
      keys = fields;
      continue;
    }
    std::map<std::string, double> row;
    for (std::size_t k = 0; k < fields.size() && k < keys.size(); ++k) {
      char* end = nullptr;
      const double v = std::strtod(fields[k].c_str(), &end);
      if (!fields[k].empty() && *end == '\0') row[keys[k]] = v;
    }
    rows.push_back(row);
  }
  return rows;
}

// Once the seconds have gone, a minute's row is the simulator's sample of its last second, and
// its lowest and highest values are those of its seconds (temperatures rounded outward by at most
// than 1/1000 K); the newest seconds are still there at one second.
TEST(PlantRecorder, MinutesAreTheLastSecondWithTheSwingsOfTheMinute) {
  RecorderLimits limits;
  limits.seconds = 600;
  limits.seconds_per_block = 100;
  limits.minutes = 1000;
  limits.minutes_per_block = 50;
  const std::vector<std::string> args = {"--duration", "7200",         "--target", "1=26",
                                         "--target",   "2=15",         "--at",     "1800000:1=17",
                                         "--at",       "3000000:3=abc"};
  const auto recorder = RecordRun(args, limits);
  ASSERT_EQ(recorder->NextSecond(), 7201u);
  EXPECT_EQ(recorder->FirstSecond(), 7201u - 600u);
  EXPECT_EQ(recorder->FirstMinute(), 0u);

  EXPECT_EQ(RecordedCsv(*recorder, 0, 7200000),
            Simulate(With(args, {"--sample", "60000", "--targets"})));
  const std::string seconds = Simulate(With(args, {"--sample", "1000", "--targets"}));
  const auto all = Lines(seconds);
  std::vector<std::string> newest(all.end() - 600, all.end());
  newest.insert(newest.begin(), all.front());
  EXPECT_EQ(Lines(RecordedCsv(*recorder, 6601000, 7200000)), newest);

  const auto rows = Numbers(seconds);
  std::size_t minutes = 0;
  recorder->Visit(0, 7200000, [&](std::uint64_t t_ms, const TrendEnvelope& e) {
    ASSERT_EQ(t_ms % 60000, 0u);
    const std::size_t last = t_ms / 1000;
    const std::size_t first = last == 0 ? 0 : last - 59;
    SCOPED_TRACE(t_ms);
    ++minutes;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i + 1);
      double t_low = 1e9, t_high = -1e9, o_low = 1e9, o_high = -1e9, p_low = 1e9, p_high = -1e9;
      for (std::size_t s = first; s <= last; ++s) {
        const double t = 20.0 + rows[s].at("offset" + n);
        t_low = std::min(t_low, t);
        t_high = std::max(t_high, t);
        o_low = std::min(o_low, rows[s].at("opening" + n));
        o_high = std::max(o_high, rows[s].at("opening" + n));
        p_low = std::min(p_low, rows[s].at("pump" + n));
        p_high = std::max(p_high, rows[s].at("pump" + n));
      }
      EXPECT_LE(e.min[kTemperature1 + i], t_low);
      EXPECT_GT(e.min[kTemperature1 + i], t_low - 0.0011);
      EXPECT_GE(e.max[kTemperature1 + i], t_high);
      EXPECT_LT(e.max[kTemperature1 + i], t_high + 0.0011);
      EXPECT_EQ(e.last[kTemperature1 + i], 20.0 + rows[last].at("offset" + n));
      EXPECT_EQ(e.min[kOpening1 + i], o_low);
      EXPECT_EQ(e.max[kOpening1 + i], o_high);
      EXPECT_EQ(e.last[kOpening1 + i], rows[last].at("opening" + n));
      EXPECT_EQ(e.min[kPump1 + i], p_low);
      EXPECT_EQ(e.max[kPump1 + i], p_high);
    }
    // Branch 3 fails on every run once its target is "abc".
    if (t_ms < 3000000) {
      EXPECT_TRUE(std::isnan(e.last[kFailed3]));
    } else if (t_ms >= 3060000) {
      EXPECT_EQ(e.last[kFailed3], 1.0);
    }
    EXPECT_TRUE(std::isnan(e.last[kFailed1]));
    EXPECT_EQ(e.last[kTarget1], t_ms >= 1800000 ? 17.0 : 26.0);
    EXPECT_EQ(std::isnan(e.last[kTarget3]), t_ms >= 3000000);
  });
  EXPECT_EQ(minutes, 121u);
}

// A texts' history beyond its bound: the oldest target texts drop out and read "…" (no value),
// the newer ones stay; a report that dropped out reads "…" as well.
TEST(PlantRecorder, TextsBeyondTheBoundReadAsLost) {
  RecorderLimits limits;
  limits.target_texts = 3;
  limits.report_texts = 2;
  std::vector<std::string> args = {"--duration", "100", "--target", "1=bad0"};
  for (int k = 1; k <= 6; ++k) {
    args.push_back("--at");
    args.push_back(std::to_string(k * 10000) + ":1=bad" + std::to_string(k));
  }
  const auto recorder = RecordRun(args, limits);
  RecordedRow row;
  recorder->ReadSecond(5, row);
  EXPECT_EQ(row.row.targets[0], "…");
  EXPECT_TRUE(std::isnan(row.target_values[0]));
  EXPECT_EQ(row.row.targets[1], "20");
  EXPECT_EQ(row.target_values[1], 20.0);
  recorder->ReadSecond(45, row);
  EXPECT_EQ(row.row.targets[0], "bad4");
  recorder->ReadSecond(15, row);
  EXPECT_EQ(row.row.report, "…");
  recorder->ReadSecond(65, row);
  EXPECT_EQ(row.row.report, "'bad6' is not a valid floating point value.");
  EXPECT_TRUE(row.failed[0]);
  EXPECT_FALSE(row.failed[1]);
}

// A plant whose values follow none of the plant's rules: offsets that jump, pumps that disagree
// with the valve total, odd periods, openings beyond a byte. Each second still reads back
// exactly; once the values kept aside for that drop out, the seconds that need them go too.
TEST(PlantRecorder, ValuesOutsideTheCompactFormReadBackExactly) {
  std::array<TargetText, 3> targets{TargetText("20"), TargetText("20"), TargetText("20")};
  std::array<Gauge, 3> valves{Gauge(-1000, 1000), Gauge(-1000, 1000), Gauge(-1000, 1000)};
  std::array<double, 3> offsets{};
  std::array<TextValue, 3> readouts{TextValue(" "), TextValue(" "), TextValue(" ")};
  std::array<Period, 3> periods{Period(500), Period(500), Period(500)};
  std::int32_t total = 0;
  std::array<Gauge, 3> pumps{Gauge(-1000, 1000), Gauge(-1000, 1000), Gauge(-1000, 1000)};
  std::array<Visibility, 3> stopped;
  TextValue flow(" ");
  FormatSettings format;
  PlantObjects plant;
  for (std::size_t i = 0; i < 3; ++i) {
    plant.targets[i] = &targets[i];
    plant.valves[i] = &valves[i];
    plant.offsets[i] = &offsets[i];
    plant.readouts[i] = &readouts[i];
    plant.periods[i] = &periods[i];
    plant.pumps[i] = &pumps[i];
    plant.stopped[i] = &stopped[i];
  }
  plant.valve_total = &total;
  plant.flow = &flow;
  plant.format = &format;

  RecorderLimits limits;
  limits.seconds = 1000;
  limits.minutes = 100;
  limits.odd_values = 20000;
  PlantRecorder recorder(limits);
  std::vector<PlantRow> written;
  auto set = [&](std::uint64_t s) {
    for (std::size_t i = 0; i < 3; ++i) {
      offsets[i] = std::ldexp(static_cast<double>((s * 7919 + i * 104729) % 1000003), -9) - 900;
      valves[i].SetProgress(static_cast<std::int32_t>((s * 31 + i) % 500) - 100);
      periods[i].SetInterval(s % 3 == 0 ? kBranchPeriods[i].slow_ms
                                        : 100 + static_cast<std::uint32_t>(s));
      pumps[i].SetProgress(static_cast<std::int32_t>((s * 13 + i * 5) % 300) - 50);
      stopped[i].SetVisible((s >> i) % 2 == 0);
    }
    total = static_cast<std::int32_t>(s % 301);
  };
  for (std::uint64_t s = 0; s < 900; ++s) {
    set(s);
    recorder.RecordThrough(plant, s * 1000);
    written.push_back(RowOf(plant, s * 1000, "sample", ""));
  }
  RecordedRow row;
  for (std::uint64_t s = 0; s < 900; ++s) {
    SCOPED_TRACE(s);
    recorder.ReadSecond(s, row);
    EXPECT_EQ(row.row.openings, written[s].openings);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(row.row.offsets[i]),
                std::bit_cast<std::uint64_t>(written[s].offsets[i]));
    }
    EXPECT_EQ(row.row.intervals, written[s].intervals);
    EXPECT_EQ(row.row.pumps, written[s].pumps);
    EXPECT_EQ(row.row.stopped, written[s].stopped);
    EXPECT_EQ(row.valve_total, static_cast<std::int32_t>(s % 301));
  }
  EXPECT_EQ(recorder.FirstSecond(), 0u);

  // Fewer values kept aside than the seconds need: the oldest seconds go, up to a minute's end.
  limits.odd_values = 1000;
  PlantRecorder small(limits);
  for (std::uint64_t s = 0; s < 900; ++s) {
    set(s);
    small.RecordThrough(plant, s * 1000);
  }
  EXPECT_GT(small.FirstSecond(), 0u);
  EXPECT_LT(small.FirstSecond(), 899u);
  EXPECT_EQ(small.FirstSecond() % 60, 1u);
  small.ReadSecond(899, row);
  EXPECT_EQ(row.row.pumps, written[899].pumps);
  EXPECT_EQ(row.row.offsets, written[899].offsets);
}

}  // namespace
}  // namespace jtx
