/*
 * Checks that a plant's state becomes the right row and a row the right bytes. A PlainPlant is
 * filled with known values, RowOf reads its objects into a PlantRow, and RowWriter turns rows into
 * CSV or JSON lines, handed in chunks to a callback that answers whether it took them. Output is
 * compared after Flush. Text columns such as readouts and targets are string views, so the plant
 * or string behind them must outlive the row. Fault columns come from a FaultTexts, whose Take
 * must run before RowOf so that they match the plant's present state.
 */
#include "rows/row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rows/row_writer.h"

namespace jtx {
namespace {

// A plant whose every value differs from every other, so that a column read from the wrong
// object shows.
struct DistinctPlant {
  // Numbers and texts grow with the index, so a mixed-up branch shows as well as a mixed-up
  // column: index 2 gives "t3", 13, 2.25, "r3", 23 and 703.
  DistinctPlant() {
    for (int i = 0; i < 3; ++i) {
      plant.targets[i].SetText("t" + std::to_string(i + 1));
      plant.valves[i].SetProgress(11 + i);
      plant.offsets[i] = 0.25 + i;
      plant.readouts[i].SetText("r" + std::to_string(i + 1));
      plant.pumps[i].SetProgress(21 + i);
      plant.periods[i].SetInterval(static_cast<std::uint32_t>(501 + 101 * i));
    }
    // Three flags cannot all differ, so the middle one is the odd one out: the stopped columns
    // read true, false, true, and an inverted flag shows.
    plant.stopped[1].SetVisible(false);
    plant.flow.SetText("f");
  }
  PlainPlant plant;
  // Declared after plant because members are initialised in that order, and this one calls into
  // plant.
  const PlantObjects& objects = plant.Objects();
};

TEST(PlantRow, TakesEachColumnFromItsObject) {
  const DistinctPlant p;
  const PlantRow row = RowOf(p.objects, 1234, "Timer4", "bad.");
  EXPECT_EQ(row.t_ms, 1234u);
  EXPECT_EQ(row.task, "Timer4");
  EXPECT_EQ(row.openings, (std::array<std::int32_t, 3>{11, 12, 13}));
  EXPECT_EQ(row.offsets, (std::array<double, 3>{0.25, 1.25, 2.25}));
  EXPECT_EQ(row.readouts, (std::array<std::string_view, 3>{"r1", "r2", "r3"}));
  EXPECT_EQ(row.intervals, (std::array<std::uint32_t, 3>{501, 602, 703}));
  EXPECT_EQ(row.pumps, (std::array<std::int32_t, 3>{21, 22, 23}));
  EXPECT_EQ(row.stopped, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(row.flow, "f");
  EXPECT_EQ(row.report, "bad.");
  EXPECT_EQ(row.targets, (std::array<std::string_view, 3>{"t1", "t2", "t3"}));
}

// The fault columns name what is active, in the order of the faults' table, with magnitudes where
// they have one, and what each controller saw at its last run.
TEST(PlantRow, FaultColumnsSayWhatIsActiveAndWhatEachControllerSaw) {
  DistinctPlant p;
  PlantFaults faults(1);
  p.plant.SetFaults(&faults);
  FaultTexts texts;
  texts.Take(p.objects);
  PlantRow row = RowOf(p.objects, 5, "sample", "", &texts);
  EXPECT_EQ(row.faults, (std::array<std::string_view, 3>{"", "", ""}));
  EXPECT_EQ(row.pump_faults, "");
  // NaN stands for "has not run"; it is unequal even to itself, so EXPECT_EQ could not test for
  // it.
  EXPECT_TRUE(std::isnan(row.seen[0]));

  // The valve is switched before the heat load, yet the text below lists heat_load first: the
  // order of switching must not show. Indices count from 0 while texts count from 1, so pump 2
  // appears as pump_fails=3.
  ASSERT_TRUE(faults.Switch({FaultKind::kValveStuck, 0, true, 0}, 0));
  ASSERT_TRUE(faults.Switch({FaultKind::kHeatLoad, 0, true, -0.05}, 0));
  ASSERT_TRUE(faults.Switch({FaultKind::kSensorBias, 2, true, 1.0 / 3}, 0));
  ASSERT_TRUE(faults.Switch({FaultKind::kValveSlow, 2, true, 2}, 0));
  ASSERT_TRUE(faults.Switch({FaultKind::kPumpFails, 2, true, 0}, 0));
  ASSERT_TRUE(faults.Switch({FaultKind::kConverterFault, 0, true, 0}, 0));
  // The box still holds "t3", which is no number, so it gets a numeric target before its
  // controller runs.
  p.plant.targets[2].SetText("30");
  RunValveController(p.objects, 2);
  OutsideControl outside;
  outside.external[0] = true;
  outside.external[1] = true;
  p.plant.SetOutside(&outside);
  // Taken again, since the texts from the first Take describe a plant without faults.
  texts.Take(p.objects);
  row = RowOf(p.objects, 5, "sample", "", &texts);
  EXPECT_EQ(row.faults, (std::array<std::string_view, 3>{
                            "heat_load=-0.05 valve_stuck external", "external",
                            "sensor_bias=0.3333333333333333 valve_slow=2"}));
  EXPECT_EQ(row.pump_faults, "pump_fails=3 converter_fault");
  // An exact comparison: offset 2.25 gives 22.25, the bias adds a third, and the sum is rounded to
  // double by the cast, 22.583333333333332 in the CSV below.
  EXPECT_EQ(row.seen[2], static_cast<double>(TemperatureOf(2.25) + 1.0L / 3));
  EXPECT_TRUE(std::isnan(row.seen[0])) << "its controller has not run";

  std::string csv;
  RowWriter writer(OutputFormat::kCsv, RowGroups{false, true}, [&](std::string_view chunk) {
    csv += chunk;
    return true;
  });
  writer.Header();
  writer.Row(row);
  ASSERT_TRUE(writer.Flush());
  EXPECT_TRUE(csv.find(",report,faults1,faults2,faults3,pump_faults,seen1,seen2,seen3\n") !=
              std::string::npos)
      << csv;
  // A NaN becomes an empty field, hence the bare commas for seen1 and seen2 before the third
  // value.
  EXPECT_TRUE(csv.ends_with(",heat_load=-0.05 valve_stuck external,external,sensor_bias=0.3333333333333333 "
                            "valve_slow=2,pump_fails=3 converter_fault,,,22.583333333333332\n"))
      << csv;
}

TEST(RowWriter, WritesEveryColumnInOrder) {
  const DistinctPlant p;
  std::string out;
  RowWriter csv(OutputFormat::kCsv, true, [&](std::string_view chunk) {
    out += chunk;
    return true;
  });
  csv.Header();
  csv.Row(RowOf(p.objects, 7, "sample", ""));
  // Flush hands on what the writer still holds, so the string is complete only after it.
  ASSERT_TRUE(csv.Flush());
  EXPECT_EQ(out,
            "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,"
            "readout3,interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,"
            "flow,report,target1,target2,target3\n"
            "7,sample,11,12,13,0.25,1.25,2.25,r1,r2,r3,501,602,703,21,22,23,1,0,1,f,,t1,t2,t3\n");
}

TEST(RowWriter, AFailedChunkFailsTheWholeOutput) {
  const DistinctPlant p;
  int chunks = 0;
  // The callback refuses just the second chunk. Flush must still report failure although the
  // chunks after it were taken, so a failure has to be remembered.
  RowWriter writer(OutputFormat::kJsonl, false, [&](std::string_view) { return ++chunks != 2; });
  // Enough rows for several chunks.
  for (int i = 0; i < 5000; ++i) writer.Row(RowOf(p.objects, i, "Timer1", ""));
  EXPECT_FALSE(writer.Flush());
  EXPECT_GT(chunks, 2) << "later chunks are still handed on";
}

// Everything a writer hands on, in one string.
std::string Written(OutputFormat format, const std::vector<PlantRow>& rows, bool targets = false) {
  std::string out;
  RowWriter writer(format, targets, [&](std::string_view chunk) {
    out += chunk;
    return true;
  });
  for (const PlantRow& row : rows) writer.Row(row);
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_TRUE(writer.Flush());
  return out;
}

// Sets the text columns a row shows and leaves the rest at their defaults, which print as zeros or
// empty texts. The views point at literals, so the row can be returned and copied freely.
PlantRow PlainRow() {
  PlantRow row;
  row.task = "Timer1";
  row.readouts = {"1", "2", "3"};
  row.flow = "0";
  return row;
}

TEST(RowWriter, QuotesAndEscapesTexts) {
  struct Case {
    std::string text;
    std::string csv;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "plain", "\"plain\""},
      {"", "", "\"\""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"cr\rlf\n", "\"cr\rlf\n\"", "\"cr\\u000dlf\\u000a\""},
      {"tab\t\x01", "tab\t\x01", "\"tab\\u0009\\u0001\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"teplota \u00b0C", "teplota \u00b0C", "\"teplota \u00b0C\""},
  };
  for (const Case& c : cases) {
    PlantRow row = PlainRow();
    row.report = c.text;
    const std::string csv = Written(OutputFormat::kCsv, {row});
    EXPECT_EQ(csv, "0,Timer1,0,0,0,0,0,0,1,2,3,0,0,0,0,0,0,0,0,0,0," + c.csv + "\n") << c.text;
    const std::string json = Written(OutputFormat::kJsonl, {row});
    // Without targets the report is the last key of the line, so everything after it must be the
    // value, the closing brace and the newline.
    const std::string key = "\"report\":";
    ASSERT_NE(json.find(key), std::string::npos);
    EXPECT_EQ(json.substr(json.find(key) + key.size()), c.json + "}\n") << c.text;
  }
}

TEST(RowWriter, EachRowShowsItsOwnOffsetsAndNumbers) {
  // Offsets unchanged, changed, changed back, swapped between branches, and the two zeros;
  // whole numbers around the ends of the small ones written from a table.
  std::vector<PlantRow> rows(4, PlainRow());
  rows[0].offsets = {0.25, 0.25, 0.25};
  rows[1].offsets = {0.25, 0.5, 0.25};
  // -0.0 == 0.0, yet they print as -0 and 0. The next row has 0.0 in this column, so text reused
  // from the row before after a plain == would come out wrong.
  rows[2].offsets = {0.5, 0.25, -0.0};
  rows[3].offsets = {0.1, 0.25, 0.0};
  rows[0].openings = {-1, 0, 100};
  // The smallest 32-bit value is written as a difference because 2147483648 alone does not fit an
  // int.
  rows[1].openings = {1999, 2000, -2147483647 - 1};
  rows[2].intervals = {4294967295u, 1800, 500};
  rows[3].t_ms = 9223372036854775807u;
  rows[3].pumps = {9, 10, 99};
  const std::string expected =
      "0,Timer1,-1,0,100,0.25,0.25,0.25,1,2,3,0,0,0,0,0,0,0,0,0,0,\n"
      "0,Timer1,1999,2000,-2147483648,0.25,0.5,0.25,1,2,3,0,0,0,0,0,0,0,0,0,0,\n"
      "0,Timer1,0,0,0,0.5,0.25,-0,1,2,3,4294967295,1800,500,0,0,0,0,0,0,0,\n"
      "9223372036854775807,Timer1,0,0,0,0.1,0.25,0,1,2,3,0,0,0,9,10,99,0,0,0,0,\n";
  EXPECT_EQ(Written(OutputFormat::kCsv, rows), expected);
  const std::string json = Written(OutputFormat::kJsonl, rows);
  EXPECT_NE(json.find("\"offset1\":0.5,\"offset2\":0.25,\"offset3\":-0,"), std::string::npos);
  EXPECT_NE(json.find("\"t_ms\":9223372036854775807,"), std::string::npos);
}

TEST(RowWriter, ATextLongerThanAChunkIsWrittenWhole) {
  PlantRow row = PlainRow();
  const std::string quotes(200000, '"');
  row.report = quotes;
  row.targets = {"x", quotes, "y"};
  const std::string csv = Written(OutputFormat::kCsv, {row, PlainRow()}, true);
  // 200000 quotes are doubled to 400000, plus the enclosing pair. The same text stands in report
  // and target2, so two long fields follow in one row.
  const std::string doubled = '"' + std::string(400000, '"') + '"';
  EXPECT_EQ(csv, "0,Timer1,0,0,0,0,0,0,1,2,3,0,0,0,0,0,0,0,0,0,0," + doubled + ",x," + doubled +
                     ",y\n0,Timer1,0,0,0,0,0,0,1,2,3,0,0,0,0,0,0,0,0,0,0,,,,\n");
  const std::string json = Written(OutputFormat::kJsonl, {row}, true);
  const std::string escaped = '"' + std::string() + [] {
    std::string e;
    for (int i = 0; i < 200000; ++i) e += "\\\"";
    return e;
  }() + '"';
  EXPECT_NE(json.find("\"report\":" + escaped + ","), std::string::npos);
  // The row's end must also be the end of the output: nothing may be repeated or left over after
  // it.
  const std::string end = "\"target3\":\"y\"}\n";
  EXPECT_EQ(json.size(), json.find(end) + end.size());
}

}  // namespace
}  // namespace jtx
