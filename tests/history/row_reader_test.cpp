/*
 * Feeds text to ReadRows and checks the result: either a RowTable of numeric values or an error
 * that names a line. Valid input comes from running the simulator through Simulate or from a
 * recorder's CSV export, so the reader is held to what the writers really produce. Malformed input
 * is made by cutting and splicing a one-row output. A missing value is NaN in the table, so
 * comparisons look for NaN before equality.
 */
#include "history/row_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recorded_run.h"

namespace jtx {
namespace {

using testing::RecordedCsv;
using testing::RecordRun;
using testing::Simulate;

// Target 2 is no number from 30 s to 60 s, then 21. The quote, comma and line break in its text
// force CSV quoting and make one row span two lines.
const std::vector<std::string> kRun = {"--duration",        "120",  "--target",  "1=24", "--at",
                                       "30000:2=ab\"c,\nd", "--at", "60000:2=21"};

std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> args = kRun;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each form the simulator writes reads back with the same rows: CSV and JSON lines, with and
// without targets, sampled or one row per run.
TEST(ReadRows, ReadsEveryFormTheSimulatorWrites) {
  struct Case {
    std::vector<std::string> options;
    OutputFormat format;
    bool targets;
    bool sampled;
  };
  const Case cases[] = {
      {{}, OutputFormat::kCsv, false, false},
      {{"--targets"}, OutputFormat::kCsv, true, false},
      {{"--sample", "1000"}, OutputFormat::kCsv, false, true},
      {{"--sample", "1000", "--targets"}, OutputFormat::kCsv, true, true},
      {{"--format", "jsonl"}, OutputFormat::kJsonl, false, false},
      {{"--format", "jsonl", "--targets", "--sample", "1000"}, OutputFormat::kJsonl, true, true},
  };
  const ReadRowsResult reference = ReadRows(Simulate(With({"--sample", "1000", "--targets"})), '.');
  ASSERT_TRUE(reference.table) << reference.error;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const std::string text = Simulate(With(c.options));
    const ReadRowsResult read = ReadRows(text, '.');
    ASSERT_TRUE(read.table) << read.error;
    const RowTable& table = *read.table;
    EXPECT_EQ(table.Format(), c.format);
    EXPECT_EQ(table.WithTargets(), c.targets);
    EXPECT_EQ(table.Sampled(), c.sampled);
    // Sampled output has a row at 0, while one row per run starts with the first run, at 500 ms.
    // Both end with the 120 s run itself.
    EXPECT_EQ(table.Span(), (std::pair<std::uint64_t, std::uint64_t>(c.sampled ? 0 : 500, 120000)));
    if (!c.sampled) continue;
    // One sample a second with both ends included: 120000 / 1000 + 1 = 121.
    ASSERT_EQ(table.Size(), 121u);
    for (std::size_t row = 0; row < table.Size(); ++row) {
      for (std::size_t v = 0; v < kTrendValueCount; ++v) {
        const double want = reference.table->ValueAt(row, TrendValue(v));
        const double got = table.ValueAt(row, TrendValue(v));
        if (v >= kTarget1 && v <= kTarget3 && !c.targets) continue;
        // The failed marks are skipped along with the targets, because the failing branch is found
        // by matching the report against the target texts.
        if (v >= kFailed1 && v <= kFailed3 && !c.targets) continue;
        // NaN is unequal even to itself, so a plain == would fail where both sides rightly have no
        // value.
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << v;
      }
    }
  }
  // The values themselves: a target that is not a number, and the report that marks its branch.
  const RowTable& t = *reference.table;
  // With one sample a second the row index is the time in seconds, so row 40 falls in the stretch
  // of bad text and row 70 after it.
  EXPECT_EQ(t.ValueAt(0, kTarget1), 24.0f);
  EXPECT_TRUE(std::isnan(t.ValueAt(40, kTarget2)));
  EXPECT_EQ(t.ValueAt(70, kTarget2), 21.0f);
  int failures = 0;
  for (std::size_t row = 0; row < t.Size(); ++row) {
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed1)));
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed3)));
    if (t.ValueAt(row, kFailed2) == 1.0f) {
      ++failures;
      EXPECT_TRUE(row > 30 && row <= 60) << row;
    }
  }
  // The bad text stands for 30 s, and 30 / 1.8 is about 16.7 runs, so a bound of 15 leaves a
  // little room at the ends.
  EXPECT_GE(failures, 15);                       // one run of branch 2 every 1.8 s fails
  EXPECT_TRUE(std::isnan(t.ValueAt(0, kFlow)));  // one blank before the first pump staging
}

// The recorder's export is such a CSV, and reads back with the recorder's own values.
TEST(ReadRows, ARecordersExportReadsBackWithItsValues) {
  const auto recorder = RecordRun(kRun);
  const ReadRowsResult read = ReadRows(RecordedCsv(*recorder, 10000, 90000), '.');
  ASSERT_TRUE(read.table) << read.error;
  std::vector<TrendValues> recorded;
  recorder->Visit(10000, 90000,
                  [&](std::uint64_t, const TrendEnvelope& e) { recorded.push_back(e.last); });
  ASSERT_EQ(read.table->Size(), recorded.size());
  for (std::size_t row = 0; row < recorded.size(); ++row) {
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      const double got = read.table->ValueAt(row, TrendValue(v));
      // Narrowed to float so that the exact comparison is fair: 0.1 as a double is not equal to
      // 0.1f.
      const auto want = static_cast<float>(recorded[row][v]);
      EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << v;
    }
  }
}

// In a sample the report may name a target text that has changed since the failed run: the
// text of the row above still names the branch; a report no text names marks every branch.
TEST(ReadRows, ASampledReportMarksTheBranchItNames) {
  const std::string head = Simulate({"--duration", "0", "--sample", "1000", "--targets"});
  const std::string row0 = head.substr(head.find('\n') + 1);  // targets 20,20,20
  // Makes a row out of row0 by editing its text. The report and target 2 go in unquoted, so they
  // must hold no comma, quote or line break.
  auto row = [&](int t, const std::string& report, const std::string& target2) {
    std::string r = row0;
    r.replace(0, 1, std::to_string(t));
    const std::size_t tail = r.rfind(",20,20,20\n");
    // The report in row0 is empty, so two commas stand before the targets. tail is at the second,
    // and tail - 1 cuts before the first, which is then written anew.
    return r.substr(0, tail - 1) + "," + report + ",20," + target2 + ",20\n";
  };
  // Row 1 reports 'abc' though its own target 2 is already 21, so the match comes from row 0.
  // 'xyz' is a target in neither row 1 nor row 2, so row 2 marks all three branches.
  const std::string input = head.substr(0, head.find('\n') + 1) + row(0, "", "abc") +
                            row(1000, "'abc' is not a valid floating point value.", "21") +
                            row(2000, "'xyz' is not a valid floating point value.", "21");
  const ReadRowsResult read = ReadRows(input, '.');
  ASSERT_TRUE(read.table) << read.error;
  const RowTable& t = *read.table;
  EXPECT_TRUE(std::isnan(t.ValueAt(0, kTarget2)));
  EXPECT_EQ(t.ValueAt(1, kTarget2), 21.0f);
  EXPECT_EQ(t.ValueAt(1, kFailed2), 1.0f);
  EXPECT_TRUE(std::isnan(t.ValueAt(1, kFailed1)));
  EXPECT_TRUE(std::isnan(t.ValueAt(1, kFailed3)));
  for (TrendValue v : {kFailed1, kFailed2, kFailed3}) EXPECT_EQ(t.ValueAt(2, v), 1.0f);
}

// A bad input is refused with the line it is on and what is wrong there.
TEST(ReadRows, ABadLineIsNamedWithItsNumber) {
  // header holds the header line and one row at time 0; good is then that row and head the header
  // line, both with their line break.
  const std::string header = Simulate({"--duration", "0", "--sample", "1000"});
  const std::string good = header.substr(header.find('\n') + 1);
  const std::string head = header.substr(0, header.find('\n') + 1);
  const std::string jsonl = Simulate({"--duration", "0", "--sample", "1000", "--format", "jsonl"});
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 1: the input is empty"},
      {"time,value\n1,2\n",
       "line 1: not the simulator's CSV header, nor a JSON object: 'time,value'"},
      {head, "line 2: no rows"},
      {head + good + "0,sample,0\n", "line 3: 3 fields where the header has 22"},
      {head + good + "\n", "line 3: 1 field where the header has 22"},
      {head + good + "x" + good, "line 3: t_ms is 'x0', not a time in whole milliseconds"},
      {head + "1000,Timer9" + good.substr(8),
       "line 2: task is 'Timer9', not a task (Timer1 to Timer5, or sample)"},
      {head + "0,sample,1.5" + good.substr(10), "line 2: opening1 is '1.5', not a whole number"},
      {head + "5,sample" + good.substr(8) + good, "line 3: t_ms 0 comes before the row above's 5"},
      {head + good + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,2, ,\n",
       "line 3: stopped3 is '2', not 0 or 1"},
      {head + good + "0,sample,0,0,0,nan,0,0, , , ,500,600,700,0,0,0,1,1,1, ,\n",
       "line 3: offset1 is 'nan', not a number"},
      {head + good + good + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,\"a\nb\n",
       "line 4: a quoted field is not closed before the end of the input"},
      {head + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,\"a\nb\"\n" + "x\n",
       "line 4: 1 field where the header has 22"},
      {head + good + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1,\"x\"y,\n",
       "line 3: field 21 goes on after its closing quote"},
      {jsonl + "{\"t_ms\":1}\n", "line 2: key \"task\" is missing"},
      {jsonl + "[1]\n", "line 2: not a JSON object of the simulator's keys: no \"{\" at 1"},
      {jsonl + jsonl.substr(0, jsonl.size() - 2) + ",\"hue\":1}\n", "line 2: key 'hue' is unknown"},
      {jsonl + jsonl.substr(0, jsonl.size() - 2) + ",\"t_ms\":1}\n",
       "line 2: key \"t_ms\" comes twice"},
      {jsonl + jsonl.substr(0, 8) + "\"0\"" + jsonl.substr(9), "line 2: t_ms is a string"},
      {jsonl + jsonl.substr(0, jsonl.find("true")) + "1" + jsonl.substr(jsonl.find("true") + 4),
       "line 2: stopped1 is '1', not true or false"},
      {jsonl + jsonl.substr(0, jsonl.size() - 2) + ",\"target1\":\"20\"}\n",
       "line 2: key \"target1\" was not in the first line's object"},
      {jsonl.substr(0, jsonl.find("\"flow\":\" \"")) + "\"flow\":\"\\q\"" +
           jsonl.substr(jsonl.find("\"flow\":\" \"") + 10),
       "line 1: not a JSON object of the simulator's keys: a string that is not valid JSON at " +
           std::to_string(jsonl.find("\"flow\":") + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ReadRowsResult read = ReadRows(c.input, '.');
    // One bad line discards the whole table, including good rows read before it.
    EXPECT_FALSE(read.table.has_value());
    EXPECT_EQ(read.error, c.error);
  }
}

}  // namespace
}  // namespace jtx
