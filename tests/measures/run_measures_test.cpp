#include "measures/run_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measures/measure_report.h"
#include "plant/plant.h"
#include "recorded_run.h"
#include "rows/row_reader.h"

namespace jtx {
namespace {

using testing::RecordedCsv;
using testing::RecordRun;
using testing::Simulate;

// A sample of branch 1 at `temperature` (a multiple of a quarter degree, so that every figure
// below is exact) with its valve at `opening`; branches 2 and 3 stand still at 20 °C.
PlantRow Sample(std::uint64_t t_ms, double temperature, std::int32_t opening = 50,
                std::string_view target = "24") {
  PlantRow row;
  row.t_ms = t_ms;
  row.task = "sample";
  row.offsets = {temperature - 20, 0, 0};
  row.openings = {opening, 50, 50};
  row.readouts = {" ", " ", " "};
  row.stopped = {true, true, true};
  row.flow = " ";
  row.targets = {target, "20", "20"};
  return row;
}

RunMeasures MeasureRows(const std::vector<PlantRow>& rows, MeasureSettings settings = {}) {
  RunMeasurer measurer(settings);
  for (const PlantRow& row : rows) EXPECT_TRUE(measurer.Add(row)) << measurer.Error();
  return measurer.Result();
}

// The measures of rows as the programs write them.
RunMeasures MeasureText(const std::string& text, MeasureSettings settings = {}) {
  RunMeasurer measurer(settings);
  RowReader reader([&](const PlantRow& row, std::size_t line) {
    EXPECT_TRUE(measurer.Add(row)) << line << ": " << measurer.Error();
    return true;
  });
  EXPECT_TRUE(reader.Feed(text) && reader.Finish()) << reader.Error();
  return measurer.Result();
}

// The band is exactly what the controller holds: for every target form and temperatures on and
// around the band's ends, the side the measures see is the way the valve controller moves.
TEST(Band, IsWhatTheControllerHolds) {
  struct Case {
    std::string_view target;
    TargetBand band;
  };
  const Case cases[] = {
      {"24", {24, 25, true, false, true}},   {"1", {1, 2, true, false, true}},
      {"0", {-1, 1, false, false, true}},    {"-1", {-2, -1, false, true, true}},
      {"-5", {-6, -5, false, true, true}},   {"21.5", {22, 22, true, true, false}},
      {"0.5", {1, 1, true, true, false}},    {"-0.5", {-1, -1, true, true, false}},
      {"-5.5", {-6, -6, true, true, false}}, {"20.0001", {21, 21, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target));
    const TargetText text{std::string(c.target)};
    const TargetReading& reading = text.Reading(U'.');
    ASSERT_TRUE(reading.IsNumber());
    const TargetBand band = BandOf(reading.Value());
    EXPECT_EQ(band, c.band);
    std::vector<double> offsets;
    for (int quarter = -40 * 4; quarter <= 20 * 4; ++quarter) offsets.push_back(quarter / 4.0);
    for (const Extended end : {band.low, band.high}) {
      const double at = static_cast<double>(end) - 20;
      offsets.push_back(std::nextafter(at, -1e9));
      offsets.push_back(std::nextafter(at, 1e9));
    }
    for (const double offset : offsets) {
      PlainPlant plant;
      plant.targets[0].SetText(c.target);
      plant.offsets[0] = offset;
      plant.valves[0].SetProgress(50);
      RunValveController(plant.Objects(), 0);
      const std::int32_t moved = plant.valves[0].Progress() - 50;
      const BandSide want = moved > 0   ? BandSide::kBelow
                            : moved < 0 ? BandSide::kAbove
                                        : BandSide::kIn;
      const BandSide side = SideOf(reading, offset);
      ASSERT_EQ(side, want) << "offset " << offset;
      // The distance agrees: none within the band, and the band lies beyond the side.
      const Extended t = TemperatureOf(offset);
      const Extended distance = DistanceFromBand(band, t);
      if (side == BandSide::kIn) {
        EXPECT_EQ(distance, 0) << offset;
      } else if (side == BandSide::kBelow) {
        EXPECT_LE(t, band.low) << offset;
      } else {
        EXPECT_GE(t, band.high) << offset;
      }
      EXPECT_EQ(distance, std::max({band.low - t, t - band.high, Extended{0}})) << offset;
    }
  }
}

// The band is reached where the controller stops driving toward it, ends as they are: a
// fraction's band is crossed, a negative band's open end does not count.
TEST(SpanMeasures, ReachedWhereTheControllerTurns) {
  struct Case {
    std::string_view target;
    std::vector<double> temperatures;
    std::optional<std::uint64_t> reached_ms;
    BandSide start;
  };
  const Case cases[] = {
      {"24", {20, 23.75, 24, 24.5}, 2000, BandSide::kBelow},
      {"24", {26, 25.25, 25, 24.75}, 3000, BandSide::kAbove},  // 25 is above [24, 25)
      {"24", {24.5, 19, 18}, 0, BandSide::kIn},
      {"21.5", {21, 21.75, 22, 21.75}, 2000, BandSide::kBelow},  // crossed at 22
      {"21.5", {23, 22.25, 22, 21.75}, 3000, BandSide::kAbove},  // 22 still closes
      {"-5", {-8, -6, -5.75}, 2000, BandSide::kBelow},           // -6 opens: (-6, -5]
      {"-5", {-3, -4.75, -5}, 2000, BandSide::kAbove},
      {"24", {20, 21, 22}, std::nullopt, BandSide::kBelow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from " + std::to_string(c.temperatures[0]));
    std::vector<PlantRow> rows;
    for (std::size_t i = 0; i < c.temperatures.size(); ++i) {
      rows.push_back(Sample(i * 1000, c.temperatures[i], 50, c.target));
    }
    const SpanMeasures span = MeasureRows(rows).branches[0].spans.at(0);
    EXPECT_EQ(span.start, c.start);
    EXPECT_EQ(span.reached_ms, c.reached_ms);
  }
}

// A step that overshoots, comes back and stays: every measure of its span against the figures
// worked out by hand (each row holds for the second up to the next).
TEST(SpanMeasures, AStepThatOvershootsAndSettles) {
  const double t[] = {20.5, 20.5, 22, 24, 25.5, 25.25, 24.75, 24.5, 24.75, 24.5};
  std::vector<PlantRow> rows;
  for (std::size_t i = 0; i < 10; ++i)
    rows.push_back(Sample(i * 1000, t[i], 50, i == 0 ? "20" : "24"));
  const RunMeasures run = MeasureRows(rows);
  const BranchMeasures& b = run.branches[0];
  ASSERT_EQ(b.spans.size(), 2u);
  EXPECT_EQ(b.span_count, 2u);

  const SpanMeasures& first = b.spans[0];
  EXPECT_EQ(first.from_ms, 0u);
  EXPECT_EQ(first.to_ms, 1000u);
  EXPECT_EQ(first.reached_ms, 0u);
  EXPECT_EQ(first.settled_ms, 0u);
  EXPECT_EQ(first.totals.Iae(), 0.5L);

  const SpanMeasures& step = b.spans[1];
  EXPECT_EQ(step.number, 2u);
  EXPECT_EQ(step.target, "24");
  EXPECT_EQ(step.from_ms, 1000u);
  EXPECT_EQ(step.to_ms, 9000u);
  EXPECT_EQ(step.start, BandSide::kBelow);
  EXPECT_EQ(step.reached_ms, 2000u);  // 24 at 3 s
  EXPECT_EQ(step.overshoot, 0.5L);    // 25.5 at 4 s, beyond 25
  EXPECT_EQ(step.peak, 25.5L);
  EXPECT_EQ(step.peak_ms, 3000u);
  // Within 0.1 of [24, 25] from 3 s to 4 s, out, and again from 6 s on, longer than before.
  EXPECT_EQ(step.settled_ms, 5000u);
  ASSERT_TRUE(step.swing);
  EXPECT_EQ(step.swing->low, 24.5L);
  EXPECT_EQ(step.swing->high, 24.75L);
  EXPECT_FALSE(step.swing->period_ms);  // one peak (24.75 at 8 s) is no period
  // |T - 24| for a second each: 3.5 2 0 1.5 1.25 0.75 0.5 0.75; the band's distances
  // 3.5 2 0 0.5 0.25 0 0 0.
  EXPECT_EQ(step.totals.duration_ms, 8000u);
  EXPECT_EQ(step.totals.Iae(), 10.25L);
  EXPECT_EQ(step.totals.Ise(), 21.4375L);
  EXPECT_EQ(step.totals.MeanAbsError(), 10.25L / 8);
  EXPECT_EQ(step.totals.BandIae(), 6.25L);
  EXPECT_EQ(step.totals.BandIse(), 16.5625L);
  EXPECT_EQ(step.totals.MeanBandError(), 6.25L / 8);

  EXPECT_EQ(b.run.duration_ms, 9000u);
  EXPECT_EQ(b.run.Iae(), 10.75L);
  EXPECT_EQ(b.run.runs, 10u);
  // Tolerance 0: the closed band itself, which 24.75 at 6 s enters for the last time.
  MeasureSettings strict;
  strict.tolerance = 0;
  EXPECT_EQ(MeasureRows(rows, strict).branches[0].spans[1].settled_ms, 5000u);
}

// A swing that keeps leaving the band never settles; with a tolerance that takes it in, it
// settles where it came in, and its period is the time between its peaks.
TEST(SpanMeasures, ASwingThatNeverSettlesAndItsPeriod) {
  // From 21 up, then a sawtooth of 12 s between 23.75 and 25.25; the rows end three rows into a
  // stretch within 0.1 of the band, 2 s, shorter than the 5 s ones before it.
  std::vector<double> t = {21, 22, 23};
  const double tooth[] = {24, 24.25, 24.5, 24.75, 25, 25.25, 25, 24.75, 24.5, 24.25, 24, 23.75};
  for (int cycle = 0; cycle < 4; ++cycle) t.insert(t.end(), std::begin(tooth), std::end(tooth));
  t.insert(t.end(), {24, 24.25, 24.5});
  std::vector<PlantRow> rows;
  for (std::size_t i = 0; i < t.size(); ++i) rows.push_back(Sample(i * 1000, t[i]));

  const SpanMeasures never = MeasureRows(rows).branches[0].spans.at(0);
  EXPECT_EQ(never.reached_ms, 3000u);
  EXPECT_FALSE(never.settled_ms);
  EXPECT_FALSE(never.swing);
  EXPECT_EQ(never.overshoot, 0.25L);
  EXPECT_EQ(never.peak_ms, 8000u);  // the first 25.25

  // Ending outside the tolerance is never either.
  std::vector<PlantRow> outside(rows.begin(), rows.end() - 3);
  EXPECT_EQ(Sample(0, 23.75).offsets[0], outside.back().offsets[0]);
  EXPECT_FALSE(MeasureRows(outside).branches[0].spans.at(0).settled_ms);

  MeasureSettings wide;
  wide.tolerance = 0.25L;
  const SpanMeasures settled = MeasureRows(rows, wide).branches[0].spans.at(0);
  EXPECT_EQ(settled.settled_ms, 3000u);  // 23 is 1 away; from 24 on it stays within 0.25
  ASSERT_TRUE(settled.swing);
  EXPECT_EQ(settled.swing->low, 23.75L);
  EXPECT_EQ(settled.swing->high, 25.25L);
  EXPECT_EQ(settled.swing->period_ms, 12000.0L);
}

// Failed runs: in rows per run the task's branch, its share of the controller's runs, the
// report kept; in samples the branch whose text the report names, also the text of the row
// above, else every branch.
TEST(SpanMeasures, FailedRunsAndTheirReports) {
  const std::string report = "'abc' is not a valid floating point value.";
  struct Run {
    std::uint64_t t_ms;
    std::string_view task;
    std::string_view target;
    bool failed;
  };
  const Run per_run_rows[] = {{500, "Timer1", "abc", true},   {600, "Timer2", "abc", false},
                              {1000, "Timer5", "abc", false}, {1000, "Timer1", "abc", true},
                              {1500, "Timer1", "20", false},  {2000, "Timer1", "20", false}};
  std::vector<PlantRow> runs;
  for (const Run& r : per_run_rows) {
    PlantRow row = Sample(r.t_ms, 20, 0, r.target);
    row.task = r.task;
    if (r.failed) row.report = report;
    runs.push_back(row);
  }
  const RunMeasures per_run = MeasureRows(runs);
  EXPECT_FALSE(per_run.sampled);
  const BranchMeasures& b1 = per_run.branches[0];
  ASSERT_EQ(b1.spans.size(), 2u);
  const BranchTotals& abc = b1.spans[0].totals;
  EXPECT_FALSE(b1.spans[0].band);
  EXPECT_FALSE(b1.spans[0].reached_ms);
  EXPECT_EQ(abc.runs, 2u);
  EXPECT_EQ(abc.failed, 2u);
  EXPECT_EQ(abc.FailedShare(), 100.0L);
  EXPECT_EQ(abc.reports.Texts(), std::vector<std::string>{report});
  EXPECT_EQ(abc.no_target_ms, 1000u);
  EXPECT_FALSE(abc.MeanAbsError());
  EXPECT_EQ(b1.spans[1].totals.runs, 2u);
  EXPECT_EQ(b1.spans[1].totals.failed, 0u);
  EXPECT_EQ(b1.run.FailedShare(), 50.0L);
  EXPECT_EQ(per_run.branches[1].run.runs, 1u);  // Timer2's one run, which did not fail
  EXPECT_EQ(per_run.branches[2].run.FailedShare(), std::nullopt);

  // Branch 2's text and the report of each sample.
  const std::pair<std::string_view, std::string_view> sample_rows[] = {
      {"abc", ""},
      {"abc", report},
      {"21", report},  // the text of the row above
      {"21", "'xyz' is not a valid floating point value."}};
  std::vector<PlantRow> samples;
  for (const auto& [target2, said] : sample_rows) {
    PlantRow row = Sample(samples.size() * 1000, 20, 50, "20");
    row.targets[1] = target2;
    row.report = said;
    samples.push_back(row);
  }
  const RunMeasures sampled = MeasureRows(samples);
  EXPECT_TRUE(sampled.sampled);
  EXPECT_EQ(sampled.branches[0].run.failed, 1u);
  EXPECT_EQ(sampled.branches[1].run.failed, 3u);
  EXPECT_EQ(sampled.branches[2].run.failed, 1u);
  EXPECT_EQ(sampled.branches[1].run.runs, 4u);
  EXPECT_EQ(sampled.branches[1].run.reports.Texts().size(), 2u);
}

// A valve that runs into its ends: the travel, the reversals (also across a target change, which
// begins a span with the move into its first row) and the time at 0 % and 100 %.
TEST(SpanMeasures, AValveThatSaturates) {
  const std::int32_t openings[] = {90, 100, 100, 100, 97, 100, 100, 0, 0};
  std::vector<PlantRow> rows;
  for (std::size_t i = 0; i < 9; ++i) {
    rows.push_back(Sample(i * 1000, 20, openings[i], i < 5 ? "24" : "19"));
  }
  const BranchMeasures b = MeasureRows(rows).branches[0];
  EXPECT_EQ(b.run.travel, 116u);      // 10 + 3 + 3 + 100
  EXPECT_EQ(b.run.reversals, 3u);     // down, up, down
  EXPECT_EQ(b.run.open_ms, 5000u);    // 1-4 s and 5-7 s
  EXPECT_EQ(b.run.closed_ms, 1000u);  // 7-8 s: the last row holds for no time
  ASSERT_EQ(b.spans.size(), 2u);
  EXPECT_EQ(b.spans[0].totals.travel, 13u);
  EXPECT_EQ(b.spans[0].totals.reversals, 1u);
  EXPECT_EQ(b.spans[1].totals.travel, 103u);  // 97 -> 100 at its first row, then 100 -> 0
  EXPECT_EQ(b.spans[1].totals.reversals, 2u);
  EXPECT_EQ(b.spans[1].totals.open_ms, 2000u);
}

// The pumps: a start is a row in which a pump runs after one in which it did not; the flow is
// averaged over the time it is shown (not before the first staging's blank).
TEST(PumpMeasures, StartsRunningTimeAndMeanFlow) {
  struct Step {
    std::array<bool, 3> stopped;
    std::string_view flow;
  };
  const Step steps[] = {{{true, true, true}, " "},    {{false, true, true}, "10"},
                        {{false, false, true}, "40"}, {{false, true, true}, "30"},
                        {{false, false, true}, "40"}, {{false, false, true}, "40"}};
  std::vector<PlantRow> rows;
  for (const Step& s : steps) {
    PlantRow row = Sample(rows.size() * 1000, 20);
    row.stopped = s.stopped;
    row.flow = s.flow;
    rows.push_back(row);
  }
  const PumpMeasures p = MeasureRows(rows).pumps;
  EXPECT_EQ(p.duration_ms, 5000u);
  EXPECT_EQ(p.starts, (std::array<std::uint64_t, 3>{1, 2, 0}));
  EXPECT_EQ(p.running_ms, (std::array<std::uint64_t, 3>{4000, 2000, 0}));
  EXPECT_EQ(p.MeanFlow(), 30.0L);  // 10, 40, 30, 40 for a second each

  // Rows that begin with a pump running (a trend window's export of a later span) have not seen
  // it start.
  const std::vector<PlantRow> later(rows.begin() + 2, rows.end());
  EXPECT_EQ(MeasureRows(later).pumps.starts, (std::array<std::uint64_t, 3>{0, 1, 0}));
}

// The faults columns: each span names the faults, disturbances and external control active at
// any time in it, also one already on at its first row; a column that cannot be read is refused
// and its row does not count.
TEST(SpanMeasures, FaultsActiveInEachSpan) {
  RunMeasurer measurer;
  const auto add = [&](std::uint64_t t, std::string_view target, std::string_view faults,
                       std::string_view pumps = "") {
    RowFaults f;
    f.branches = {faults, "", ""};
    f.pumps = pumps;
    return measurer.Add(Sample(t, 20, 50, target), &f);
  };
  EXPECT_TRUE(add(0, "24", ""));
  EXPECT_TRUE(add(1000, "24", "heat_load=0.05"));
  EXPECT_TRUE(add(2000, "24", "heat_load=0.05 external", "pump_fails=2"));
  EXPECT_TRUE(add(3000, "22", "heat_load=0.05 external"));
  EXPECT_TRUE(add(4000, "22", ""));
  EXPECT_TRUE(add(5000, "21", ""));
  EXPECT_FALSE(add(6000, "21", "valve_stuck=3"));
  EXPECT_NE(measurer.Error().find("faults1 holds 'valve_stuck=3'"), std::string::npos)
      << measurer.Error();
  EXPECT_FALSE(add(6000, "21", "", "pump_fails=1"));
  EXPECT_NE(measurer.Error().find("pump_faults holds"), std::string::npos) << measurer.Error();
  EXPECT_FALSE(measurer.Add(Sample(4500, 20, 50, "21")));
  EXPECT_NE(measurer.Error().find("t_ms 4500 comes before the row above's 5000"),
            std::string::npos);

  const RunMeasures r = measurer.Result();
  EXPECT_EQ(r.rows, 6u);
  EXPECT_EQ(r.to_ms, 5000u);
  const std::vector<SpanMeasures>& spans = r.branches[0].spans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].totals.faults.Texts(),
            (std::vector<std::string>{"heat_load=0.05", "external"}));
  EXPECT_EQ(spans[1].totals.faults.Texts(),
            (std::vector<std::string>{"heat_load=0.05", "external"}));
  EXPECT_TRUE(spans[2].totals.faults.Texts().empty());
  EXPECT_EQ(r.branches[0].run.faults.Texts().size(), 2u);
  EXPECT_TRUE(r.branches[1].run.faults.Texts().empty());
  EXPECT_EQ(r.pumps.faults.Texts(), std::vector<std::string>{"pump_fails=2"});
}

// Branch 1 from the start, rows of every run: its first runs are known exactly (README,
// trajectory). The temperature is 20 from the first row at 0.5 s to 2 s, then 19.5, 19.12, 18.86
// and 18.7 for two seconds each (the last to the last row, Timer3's at 9.8 s); the valve
// stays shut for the three runs at target = T, then opens by 3 a run from 2 s (3 ... 30), by 2
// from 30, and stands at 42 after the run at 9.5 s.
TEST(SpanMeasures, TheWorkedTrajectoryOfBranchOne) {
  const RunMeasures run = MeasureText(Simulate({"--duration", "9.9", "--targets"}));
  EXPECT_EQ(run.from_ms, 500u);
  EXPECT_EQ(run.to_ms, 9800u);
  const BranchMeasures& b = run.branches[0];
  ASSERT_EQ(b.spans.size(), 1u);
  const SpanMeasures& s = b.spans[0];
  EXPECT_EQ(s.start, BandSide::kIn);
  EXPECT_EQ(s.reached_ms, 0u);
  EXPECT_FALSE(s.settled_ms);
  EXPECT_NEAR(static_cast<double>(s.overshoot), 1.3, 1e-12);  // below 20, either side counts
  EXPECT_NEAR(static_cast<double>(*s.peak), 18.7, 1e-12);
  EXPECT_EQ(s.peak_ms, 7500u);
  EXPECT_EQ(s.totals.duration_ms, 9300u);
  EXPECT_NEAR(static_cast<double>(s.totals.Iae()), 0.5 * 2 + 0.88 * 2 + 1.14 * 2 + 1.3 * 1.8,
              1e-12);
  EXPECT_NEAR(static_cast<double>(s.totals.Ise()), 0.25 * 2 + 0.7744 * 2 + 1.2996 * 2 + 1.69 * 1.8,
              1e-12);
  EXPECT_EQ(s.totals.BandIae(), s.totals.Iae());  // the target is the band's lower end
  EXPECT_EQ(s.totals.travel, 42u);
  EXPECT_EQ(s.totals.reversals, 0u);
  EXPECT_EQ(s.totals.closed_ms, 1500u);
  EXPECT_EQ(s.totals.runs, 19u);  // Timer1 every 0.5 s from 0.5 s to 9.5 s
  EXPECT_EQ(s.totals.failed, 0u);
}

// A trend window's export of a run measures exactly as the simulator's rows of the same run.
TEST(RunMeasures, ATrendWindowsExportMeasuresAsTheSimulatorsRows) {
  const std::vector<std::string> run = {"--duration", "1800",         "--at", "600000:1=24",
                                        "--at",       "900000:2=abc", "--at", "1000000:2=22",
                                        "--target",   "3=21.5"};
  std::vector<std::string> sampled = run;
  sampled.insert(sampled.end(), {"--sample", "1000", "--targets"});
  const auto recorder = RecordRun(run);
  std::vector<LabelledRun> from_sim{{"run", MeasureText(Simulate(sampled))}};
  std::vector<LabelledRun> from_export{{"run", MeasureText(RecordedCsv(*recorder, 0, 1800000))}};
  ReportSettings csv;
  csv.format = ReportFormat::kCsv;
  const std::string want = WriteReport(from_sim, csv);
  EXPECT_EQ(WriteReport(from_export, csv), want);
  EXPECT_NE(want.find(",branch2,2,failed,"), std::string::npos);

  // A part of it, as a window that shows the last ten minutes saves it, measures from its start.
  const RunMeasures part = MeasureText(RecordedCsv(*recorder, 1200000, 1800000));
  EXPECT_EQ(part.from_ms, 1200000u);
  EXPECT_EQ(part.branches[0].run.duration_ms, 600000u);
}

// Samples a second apart hold the temperature exactly as the rows of every run do (it changes
// only at the model's runs, on whole seconds): the error integrals agree, apart from the first
// half second, which the rows of every run do not have and where the error is 0.
TEST(RunMeasures, SamplesAndRowsOfEveryRunIntegrateTheSameTemperature) {
  const std::vector<std::string> run = {"--duration",  "900",  "--targets",  "--at",
                                        "300000:1=23", "--at", "600000:1=18"};
  std::vector<std::string> sampled = run;
  sampled.insert(sampled.end(), {"--sample", "1000"});
  const RunMeasures every = MeasureText(Simulate(run));
  const RunMeasures samples = MeasureText(Simulate(sampled));
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const BranchTotals& a = every.branches[i].run;
    const BranchTotals& b = samples.branches[i].run;
    EXPECT_NEAR(static_cast<double>(a.Iae()), static_cast<double>(b.Iae()), 1e-9);
    EXPECT_NEAR(static_cast<double>(a.Ise()), static_cast<double>(b.Ise()), 1e-9);
    EXPECT_NEAR(static_cast<double>(a.BandIae()), static_cast<double>(b.BandIae()), 1e-9);
    EXPECT_GT(a.Iae(), 0);
  }
  EXPECT_EQ(every.branches[0].spans.size(), 3u);
  EXPECT_EQ(samples.branches[0].spans.size(), 3u);
}

// The spans kept are the newest, numbered as in the run; the run's totals hold every span.
TEST(RunMeasures, KeepsTheNewestSpans) {
  std::vector<PlantRow> rows;
  const char* targets[] = {"20", "21", "22", "23", "24"};
  for (std::size_t i = 0; i < 5; ++i) rows.push_back(Sample(i * 1000, 20, 50, targets[i]));
  MeasureSettings few;
  few.kept_spans = 2;
  const BranchMeasures b = MeasureRows(rows, few).branches[0];
  EXPECT_EQ(b.span_count, 5u);
  ASSERT_EQ(b.spans.size(), 2u);
  EXPECT_EQ(b.spans[0].number, 4u);
  EXPECT_EQ(b.spans[1].target, "24");
  EXPECT_EQ(b.run.duration_ms, 4000u);
  EXPECT_EQ(b.run.Iae(), 0 + 1 + 2 + 3);
}

}  // namespace
}  // namespace jtx
