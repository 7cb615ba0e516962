// The record of a plant with faults, disturbances and valves driven from outside: its fault
// columns, the spans a trend draws as bands, the marks, and what it costs beside a plain plant's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "history/recorder.h"
#include "plant/faults.h"
#include "plant/plant.h"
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

// Line by line, so that a failure shows the row that differs.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
}

std::string Lesson(const std::string& name) {
  return std::string(JTX_LESSONS) + "/" + name;
}

// Every fault the shipped lessons leave out, magnitudes that change, pump faults that show, a
// target that is not a number for a while, and an event between two seconds.
const char kEveryFault[] = R"(title = "Všechno najednou"
duration = "15:00"
seed = 7

[targets]
1 = "23"

[[events]]
at = "0:30"
branch = 1
sensor_frozen = "on"

[[events]]
at = "1:00"
pump = 2
pump_fails = "on"

[[events]]
at = "1:00"
pump = 1
converter_fault = "on"

[[events]]
at = 120250
branch = 2
valve_slow = 2

[[events]]
at = "3:00"
branch = 2
valve_slow = 5

[[events]]
at = "4:00"
pump = 3
pump_fails = "on"

[[events]]
at = "5:00"
branch = 3
heat_load = 0.2

[[events]]
at = "6:00"
branch = 1
sensor_frozen = "off"

[[events]]
at = "6:00"
branch = 1
target = "abc"

[[events]]
at = "6:30"
branch = 1
target = "21"

[[events]]
at = "7:00"
pump = 2
pump_fails = "off"

[[events]]
at = "8:00"
branch = 3
sensor_bias = -1.5

[[events]]
at = "8:00"
branch = 3
sensor_noise = 1

[[events]]
at = "10:00"
pump = 1
converter_fault = "off"

[[events]]
at = "12:00"
branch = 3
heat_load = "off"
)";

const std::string& EveryFaultLesson() {
  static const std::string path = [] {
    const std::string file = ::testing::TempDir() + "/every-fault.toml";
    std::FILE* out = std::fopen(file.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
      std::fputs(kEveryFault, out);
      std::fclose(out);
    }
    return file;
  }();
  return path;
}

// The samples of whole minutes among those of every second (the simulator's CSV, without
// commas in its texts), each with the last report of its minute.
std::vector<std::string> MinutesOf(const std::vector<std::string>& seconds) {
  constexpr std::size_t kReport = 21;
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line + ",");
    for (std::string field; std::getline(in, field, ',');) out.push_back(field);
    return out;
  };
  std::vector<std::string> minutes = {seconds.front()};
  std::string report;
  for (std::size_t s = 0; s + 1 < seconds.size(); ++s) {
    std::vector<std::string> row = fields(seconds[s + 1]);
    EXPECT_EQ(row.size(), 32u) << seconds[s + 1];
    if (row.size() != 32) break;
    if (!row[kReport].empty()) report = row[kReport];
    if (s % 60 != 0) continue;
    row[kReport] = report;
    report.clear();
    std::string line;
    for (const std::string& field : row) line += (line.empty() ? "" : ",") + field;
    minutes.push_back(line);
  }
  return minutes;
}

// The runs the record is held to: the shipped lessons, the one above, and a lesson with a
// target typed on a whole second by the options.
struct FaultyRun {
  std::vector<std::string> args;
  // The simulator's `--sample 60000` shows pump 1 of a faulty converter at the speed it last
  // showed at a sample, not at the one it ran at, so there it parts from its own rows.
  bool sampled_by_minute_alike = true;
};
std::vector<FaultyRun> FaultyRuns() {
  return {
      {{"--lesson", Lesson("studena-fronta.toml"), "--faults"}},
      {{"--lesson", Lesson("zaseknuty-ventil.toml"), "--faults"}},
      {{"--lesson", Lesson("ujizdejici-cidlo.toml"), "--faults"}},
      {{"--lesson", EveryFaultLesson(), "--faults"}, false},
      {{"--lesson", Lesson("zaseknuty-ventil.toml"), "--faults", "--duration", "1500", "--at",
        "1200000:2=xyz", "--at", "1260000:2=23,5"}},
  };
}

// Each second of a faulty plant's record is the simulator's sample with its fault columns:
// the texts of the faults on, and what each controller saw, to the last bit; once the seconds
// have gone, each minute is the sample of its last second.
TEST(FaultyRecord, EverySecondAndMinuteIsTheSimulatorsSampleWithItsFaults) {
  RecorderLimits minutes_only;
  minutes_only.seconds = 600;
  minutes_only.seconds_per_block = 100;
  for (const FaultyRun& run : FaultyRuns()) {
    const std::vector<std::string>& args = run.args;
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto recorder = RecordRun(args);
    ASSERT_TRUE(recorder->CarriesFaults());
    const auto want = Lines(Simulate(With(args, {"--sample", "1000", "--targets"})));
    const auto got = Lines(RecordedCsv(*recorder, 0, recorder->NextSecond() * 1000, true));
    ExpectSameLines(got, want);

    const auto by_minute = RecordRun(args, minutes_only);
    ASSERT_GT(by_minute->FirstSecond(), 0u);
    const auto minutes = Lines(RecordedCsv(*by_minute, 0, by_minute->NextSecond() * 1000, true));
    if (run.sampled_by_minute_alike) {
      ExpectSameLines(minutes, Lines(Simulate(With(args, {"--sample", "60000", "--targets"}))));
    } else {
      ExpectSameLines(minutes, MinutesOf(want));
    }
  }
}

// The simulator's CSV as fields by name; for rows without commas in their texts.
std::vector<std::map<std::string, std::string>> Fields(const std::string& csv) {
  const auto lines = Lines(csv);
  std::vector<std::string> keys;
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream in(lines[i] + ",");
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (i == 0) {
      keys = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < keys.size() && k < fields.size(); ++k) row[keys[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

double Number(const std::map<std::string, std::string>& row, const std::string& key) {
  const std::string& text = row.at(key);
  return text.empty() || text == " " ? std::numeric_limits<double>::quiet_NaN() : std::stod(text);
}

// What a controller saw, as a trend shows it: only while a sensor fault of its branch is on.
double SeenValue(const std::map<std::string, std::string>& row, std::size_t branch) {
  const std::string n = std::to_string(branch + 1);
  return row.at("faults" + n).find("sensor_") != std::string::npos
             ? Number(row, "seen" + n)
             : std::numeric_limits<double>::quiet_NaN();
}

bool Same(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : a == b;
}

// The trend's values of a faulty plant: what a controller saw only while its sensor is faulty,
// each second as it is; over a minute its lowest and highest (rounded outward by less than a
// float's step) and those of the pumps and the flow, which pump faults part from the valve
// total.
TEST(FaultyRecord, TrendValuesShowWhatTheControllersSawAndThePumpsAsTheyRan) {
  const std::vector<std::string> args = {"--lesson", EveryFaultLesson(), "--faults"};
  const auto rows = Fields(Simulate(With(args, {"--sample", "1000", "--targets"})));
  ASSERT_EQ(rows.size(), 901u);

  const auto seconds = RecordRun(args);
  std::size_t seen = 0;
  seconds->Visit(0, 900000, [&](std::uint64_t t_ms, const TrendEnvelope& e) {
    const auto& row = rows[t_ms / 1000];
    SCOPED_TRACE(t_ms);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(Same(e.last[kSeen1 + i], SeenValue(row, i)));
      seen += std::isnan(e.last[kSeen1 + i]) ? 0 : 1;
    }
    EXPECT_EQ(e.last[kPump2], Number(row, "pump2"));
    EXPECT_TRUE(Same(e.last[kFlow], Number(row, "flow")));
  });
  // Branch 1's frozen sensor for five and a half minutes, branch 3's for seven.
  EXPECT_GT(seen, 700u);

  RecorderLimits limits;
  limits.seconds = 600;
  limits.seconds_per_block = 100;
  const auto minutes = RecordRun(args, limits);
  std::size_t visited = 0;
  minutes->Visit(0, 900000, [&](std::uint64_t t_ms, const TrendEnvelope& e) {
    ASSERT_EQ(t_ms % 60000, 0u);
    SCOPED_TRACE(t_ms);
    ++visited;
    const std::size_t last = t_ms / 1000;
    const std::size_t first = last == 0 ? 0 : last - 59;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < 3; ++i) {
      double low = nan;
      double high = nan;
      for (std::size_t s = first; s <= last; ++s) {
        const double v = SeenValue(rows[s], i);
        if (std::isnan(v)) continue;
        low = std::isnan(low) ? v : std::min(low, v);
        high = std::isnan(high) ? v : std::max(high, v);
      }
      EXPECT_TRUE(Same(e.last[kSeen1 + i], SeenValue(rows[last], i)));
      EXPECT_EQ(std::isnan(e.min[kSeen1 + i]), std::isnan(low));
      EXPECT_EQ(std::isnan(e.max[kSeen1 + i]), std::isnan(high));
      if (std::isnan(low)) continue;
      EXPECT_LE(e.min[kSeen1 + i], low);
      EXPECT_GT(e.min[kSeen1 + i], low - 1e-5);
      EXPECT_GE(e.max[kSeen1 + i], high);
      EXPECT_LT(e.max[kSeen1 + i], high + 1e-5);
    }
    for (const std::string key : {"pump1", "pump2", "pump3", "flow"}) {
      double low = 1e9;
      double high = -1e9;
      for (std::size_t s = first; s <= last; ++s) {
        const double v = Number(rows[s], key);
        if (std::isnan(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
      }
      const TrendValue value = key == "flow" ? kFlow : TrendValue(kPump1 + (key[4] - '1'));
      SCOPED_TRACE(key);
      EXPECT_TRUE(Same(e.last[value], Number(rows[last], key)));
      if (std::isnan(e.last[value])) continue;
      EXPECT_EQ(e.min[value], low);
      EXPECT_EQ(e.max[value], high);
    }
  });
  EXPECT_EQ(visited, 16u);
}

FaultSpan Span(FaultKind kind, std::size_t index, double magnitude, std::uint64_t from_ms,
               std::optional<std::uint64_t> to_ms) {
  return FaultSpan{kind, index, magnitude, from_ms, to_ms};
}

// A lesson's spans begin at the first second that shows the fault and end at the first that no
// longer does; a new magnitude begins a new span.
TEST(FaultyRecord, ALessonsSpansComeAtTheirSecondsWithTheirMagnitudes) {
  using K = FaultKind;
  const std::optional<std::uint64_t> on;
  struct Case {
    std::string lesson;
    std::vector<FaultSpan> spans;
  };
  const Case cases[] = {
      {Lesson("studena-fronta.toml"), {Span(K::kHeatLoad, 0, -0.05, 600000, 2400000)}},
      {Lesson("zaseknuty-ventil.toml"), {Span(K::kValveStuck, 1, 0, 1000000, 2400000)}},
      {Lesson("ujizdejici-cidlo.toml"),
       {Span(K::kSensorBias, 2, 0.5, 600000, 1200000), Span(K::kSensorBias, 2, 1, 1200000, 1800000),
        Span(K::kSensorBias, 2, 2, 1800000, on), Span(K::kSensorNoise, 2, 0.3, 3000000, on)}},
      {EveryFaultLesson(),
       {Span(K::kSensorFrozen, 0, 0, 30000, 360000), Span(K::kPumpFails, 1, 0, 60000, 420000),
        Span(K::kConverterFault, 0, 0, 60000, 600000), Span(K::kValveSlow, 1, 2, 121000, 180000),
        Span(K::kValveSlow, 1, 5, 180000, on), Span(K::kPumpFails, 2, 0, 240000, on),
        Span(K::kHeatLoad, 2, 0.2, 300000, 720000), Span(K::kSensorBias, 2, -1.5, 480000, on),
        Span(K::kSensorNoise, 2, 1, 480000, on)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lesson);
    const auto recorder = RecordRun({"--lesson", c.lesson, "--faults"});
    EXPECT_EQ(recorder->FaultSpans(0, recorder->NextSecond() * 1000), c.spans);
  }

  // Those of an interval: what overlaps it, a span's end being the first second without it.
  const auto drift = RecordRun({"--lesson", Lesson("ujizdejici-cidlo.toml"), "--faults"});
  struct Query {
    std::uint64_t from_ms;
    std::uint64_t to_ms;
    std::vector<double> magnitudes;
  };
  const Query queries[] = {
      {0, 599999, {}},
      {0, 600000, {0.5}},
      {1300000, 1500000, {1}},
      {1200000, 1200000, {1}},
      {1199999, 1200000, {0.5, 1}},
      {3000000, 4200000, {2, 0.3}},
      {5000000, 1u << 30, {2, 0.3}},
      {1300000, 1200000, {}},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(::testing::Message() << q.from_ms << ".." << q.to_ms);
    std::vector<double> magnitudes;
    for (const FaultSpan& span : drift->FaultSpans(q.from_ms, q.to_ms)) {
      magnitudes.push_back(span.magnitude);
    }
    EXPECT_EQ(magnitudes, q.magnitudes);
  }
}

// A plant whose valves are driven from outside, on a bounded record: external mode is a span of
// its own, the texts read back as they stood, and once old texts have gone the spans that were on
// then begin at the oldest text kept, while those wholly before it are gone.
TEST(FaultyRecord, ExternalModeIsASpanAndOldTextsGoFirst) {
  PlainPlant plant;
  PlantFaults faults;
  OutsideControl outside;
  plant.SetOutside(&outside);
  RecorderLimits limits;
  limits.target_texts = 3;  // the fault columns' texts too
  PlantRecorder recorder(limits);
  // Only outside control at first: the plant's faults come later.
  for (std::uint64_t s = 0; s <= 20; ++s) {
    if (s == 4) plant.SetFaults(&faults);
    switch (s) {
      case 1:
        outside.external[1] = true;
        break;
      case 2:
        outside.external[2] = true;
        break;
      case 3:
        outside.external[1] = false;
        break;
      case 5:
        SwitchFault(plant.Objects(), {FaultKind::kHeatLoad, 2, true, 0.25});
        break;
      case 7:
        SwitchFault(plant.Objects(), {FaultKind::kHeatLoad, 2, false, 0});
        break;
      case 9:
        outside.external[2] = false;
        break;
      case 12:
        outside.external[0] = true;
        break;
      default:
        break;
    }
    recorder.RecordThrough(plant.Objects(), s * 1000);
  }
  ASSERT_TRUE(recorder.CarriesFaults());
  RecordedRow row;
  recorder.ReadSecond(6, row);
  EXPECT_EQ(row.row.faults[2], "heat_load=0.25 external");
  EXPECT_EQ(row.row.faults[0], "");
  EXPECT_TRUE(std::isnan(row.row.seen[2]));  // no controller has run
  recorder.ReadSecond(12, row);
  EXPECT_EQ(row.row.faults[0], "external");
  // Branch 2's texts at 0, 1 and 3 are all kept; branch 3's at 0 and 2 have gone, leaving those
  // at 5, 7 and 9.
  recorder.ReadSecond(1, row);
  EXPECT_EQ(row.row.faults[1], "external");
  EXPECT_EQ(row.row.faults[2], "…");

  const std::optional<std::uint64_t> on;
  const std::vector<FaultSpan> spans = {
      {std::nullopt, 1, 0, 1000, 3000},
      {FaultKind::kHeatLoad, 2, 0.25, 5000, 7000},
      {std::nullopt, 2, 0, 5000, 9000},  // on since second 2
      {std::nullopt, 0, 0, 12000, on},
  };
  EXPECT_EQ(recorder.FaultSpans(0, 20000), spans);
  EXPECT_TRUE(recorder.FaultSpans(0, 20000)[0].External());
}

// Marks come back in time order from an interval; beyond their bound the oldest go; one that
// comes before the newest is refused and nothing is kept; a long label is cut with "…".
TEST(FaultyRecord, MarksAreKeptInTimeOrderWithinTheirBound) {
  RecorderLimits limits;
  limits.marks = 3;
  limits.longest_text = 16;
  PlantRecorder recorder(limits);
  auto marks = [&](std::uint64_t from_ms, std::uint64_t to_ms) {
    std::vector<std::string> got;
    recorder.Marks(from_ms, to_ms,
                   [&](std::uint64_t t_ms, std::string_view label, std::optional<std::size_t> b) {
                     got.push_back(std::to_string(t_ms) + " " + std::string(label) +
                                   (b ? " @" + std::to_string(*b) : ""));
                   });
    return got;
  };
  EXPECT_TRUE(marks(0, 1u << 30).empty());
  EXPECT_TRUE(recorder.NoteMark(1000, "valve_stuck 2 on", 1));
  EXPECT_TRUE(recorder.NoteMark(1500, "cílová 2 = 23", 1));
  EXPECT_TRUE(recorder.NoteMark(1500, "cílová 2 = 23", 1));
  EXPECT_FALSE(recorder.NoteMark(1499, "late"));
  EXPECT_EQ(marks(0, 2000),
            (std::vector<std::string>{"1000 valve_stuck 2 on @1", "1500 cílová 2 = 23 @1",
                                      "1500 cílová 2 = 23 @1"}));
  EXPECT_TRUE(recorder.NoteMark(2500, "heat_load 1 = -0.05 and on"));
  EXPECT_EQ(marks(0, 1u << 30),
            (std::vector<std::string>{"1500 cílová 2 = 23 @1", "1500 cílová 2 = 23 @1",
                                      "2500 heat_load 1 =…"}));
  EXPECT_EQ(marks(1501, 2500), (std::vector<std::string>{"2500 heat_load 1 =…"}));
  EXPECT_TRUE(marks(1501, 2499).empty());
  EXPECT_TRUE(marks(2500, 1500).empty());
  // Marks alone are no faults.
  EXPECT_FALSE(recorder.CarriesFaults());
}

// A plain plant's record costs what it did before faults came: 12 bytes a second and nothing
// for the fault columns (its bound and what an hour takes, as they were); a faulty plant's
// record has its own storage on top, within its own bound.
TEST(FaultyRecord, APlainPlantsRecordCostsWhatItDid) {
  const auto plain = RecordRun({"--duration", "3600", "--target", "1=23"});
  EXPECT_FALSE(plain->CarriesFaults());
  EXPECT_EQ(plain->MaxBytes(), 4100208u);
  EXPECT_EQ(plain->Bytes(), 531376u);

  const auto faulty = RecordRun({"--lesson", Lesson("studena-fronta.toml"), "--faults"});
  EXPECT_GT(faulty->MaxBytes(), plain->MaxBytes());
  EXPECT_GT(faulty->Bytes(), plain->Bytes());
  EXPECT_LE(faulty->Bytes(), faulty->MaxBytes());
  // The faults' columns of a plain run of the simulator hold nothing, as the record's do.
  const auto plain_faults = RecordRun({"--duration", "60", "--faults"});
  EXPECT_TRUE(plain_faults->CarriesFaults());
  EXPECT_EQ(RecordedCsv(*plain_faults, 0, 60000, true),
            Simulate({"--duration", "60", "--faults", "--sample", "1000", "--targets"}));
}

}  // namespace
}  // namespace jtx
