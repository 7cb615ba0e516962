/*
 * Checks that simulator output, as CSV or JSON lines, reads back to the values it was made from,
 * and that bad input is refused with its line number. The ReadRows tests compare a finished
 * RowTable with a reference run, a recorder or worked numbers. The RowReader tests go a level
 * lower: Write makes text together with the rows it must give back, ReadIn feeds that text in
 * chunks of a chosen size, and both sides pass through Keep so that they can be compared bit by
 * bit. The remaining tests bound how much of an endless input is taken and tell a failed read from
 * a bad line.
 */
#include "rows/row_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "recorded_run.h"
#include "rows/row_columns.h"
#include "rows/row_writer.h"

namespace jtx {
namespace {

using ::testing::PrintToString;
using testing::RecordedCsv;
using testing::RecordRun;
using testing::Simulate;

// Branch 2's target is a text with a quote, a comma and a line break from 30 s to 60 s, then the
// number 21. This one run therefore covers CSV quoting, JSON escaping, a target that is no number
// and the failure reports it causes.
const std::vector<std::string> kRun = {"--duration",        "120",  "--target",  "1=24", "--at",
                                       "30000:2=ab\"c,\nd", "--at", "60000:2=21"};

// Appends to a copy of kRun, so the options under test come after the shared ones and the shared
// run stays as it is for the next case.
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
  // The two flags state what the table must find out from the text alone, since ReadRows is told
  // neither the format nor the columns.
  const Case cases[] = {
      {{}, OutputFormat::kCsv, false, false},
      {{"--targets"}, OutputFormat::kCsv, true, false},
      {{"--sample", "1000"}, OutputFormat::kCsv, false, true},
      {{"--sample", "1000", "--targets"}, OutputFormat::kCsv, true, true},
      {{"--format", "jsonl"}, OutputFormat::kJsonl, false, false},
      {{"--format", "jsonl", "--targets", "--sample", "1000"}, OutputFormat::kJsonl, true, true},
  };
  // The richest form, sampled and with targets, serves as the reference for the other forms. Its
  // own values are checked against known numbers after the loop, because agreement between forms
  // would not show an error they share.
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
    // A sampled run has its first row at 0 ms, while one with a row per run begins with the first
    // run at 500 ms. Both end at 120 s.
    EXPECT_EQ(table.Span(), (std::pair<std::uint64_t, std::uint64_t>(c.sampled ? 0 : 500, 120000)));
    // Rows written per run fall at other times than the samples, so they cannot be compared with
    // the reference by index.
    if (!c.sampled) continue;
    // Samples stand at both ends of the run: 120 s at one per second gives 120 + 1 rows.
    ASSERT_EQ(table.Size(), 121u);
    for (std::size_t row = 0; row < table.Size(); ++row) {
      for (std::size_t v = 0; v < kTrendValueCount; ++v) {
        const double want = reference.table->ValueAt(row, TrendValue(v));
        const double got = table.ValueAt(row, TrendValue(v));
        // Without the target columns there is nothing to read a target from, and no target text to
        // match a report against, so the target and failure values are left out of the comparison
        // for such forms.
        if (v >= kTarget1 && v <= kTarget3 && !c.targets) continue;
        if (v >= kFailed1 && v <= kFailed3 && !c.targets) continue;
        // NaN compares unequal to itself, so a missing value is matched with isnan and the others
        // exactly.
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << v;
      }
    }
  }
  // The values themselves: a target that is not a number, and the report that marks its branch.
  const RowTable& t = *reference.table;
  // With a sample each second the row index is the time in seconds: row 40 lies within the 30 s to
  // 60 s of the unreadable target, and row 70 comes after the change to 21.
  EXPECT_EQ(t.ValueAt(0, kTarget1), 24.0f);
  EXPECT_TRUE(std::isnan(t.ValueAt(40, kTarget2)));
  EXPECT_EQ(t.ValueAt(70, kTarget2), 21.0f);
  int failures = 0;
  for (std::size_t row = 0; row < t.Size(); ++row) {
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed1)));
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed3)));
    if (t.ValueAt(row, kFailed2) == 1.0f) {
      ++failures;
      // Row 30 is excluded because the target changes at that very moment, before a run can have
      // failed on it. Row 60 is allowed, as the report there may still be from a run made under
      // the old text.
      EXPECT_TRUE(row > 30 && row <= 60) << row;
    }
  }
  // Thirty seconds divided by 1.8 s is about 16.7 runs, so 15 leaves room for where the first and
  // last ones fall.
  EXPECT_GE(failures, 15);                       // one run of branch 2 every 1.8 s fails
  EXPECT_TRUE(std::isnan(t.ValueAt(0, kFlow)));  // one blank before the first pump staging
}

// The recorder's export is such a CSV, and reads back with the recorder's own values.
TEST(ReadRows, ARecordersExportReadsBackWithItsValues) {
  const auto recorder = RecordRun(kRun);
  const ReadRowsResult read = ReadRows(RecordedCsv(*recorder, 10000, 90000), '.');
  ASSERT_TRUE(read.table) << read.error;
  std::vector<TrendValues> recorded;
  // Visiting the same time range as the export gives one envelope per exported row, in the same
  // order, so the index alone pairs them in the loop below.
  recorder->Visit(10000, 90000,
                  [&](std::uint64_t, const TrendEnvelope& e) { recorded.push_back(e.last); });
  ASSERT_EQ(read.table->Size(), recorded.size());
  for (std::size_t row = 0; row < recorded.size(); ++row) {
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      const double got = read.table->ValueAt(row, TrendValue(v));
      // The recorded value is narrowed to float before the comparison. A double such as 0.1
      // differs from its nearest float, so comparing without the cast would fail on values that
      // were read correctly.
      const auto want = static_cast<float>(recorded[row][v]);
      EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << v;
    }
  }
}

// What a controller saw is a trend value only while its branch's fault column has a sensor fault
// on (the rest of the time it is the temperature, which the trend shows already): a faulty
// lesson's export reads back with the recorder's values, and each kind of text either way.
TEST(ReadRows, WhatAControllerSawCountsOnlyWhileItsSensorIsFaulty) {
  const auto recorder =
      RecordRun({"--lesson", std::string(JTX_LESSONS) + "/ujizdejici-cidlo.toml", "--faults"});
  // Before and after the drift begins, and once it is noisy.
  for (const auto& [from_ms, to_ms] :
       {std::pair<std::uint64_t, std::uint64_t>{590000, 620000}, {2990000, 3020000}}) {
    // Here the export is made with its additional last argument set, and the reader gets a decimal
    // comma, unlike the export above, which is read with a point.
    const ReadRowsResult read = ReadRows(RecordedCsv(*recorder, from_ms, to_ms, true), ',');
    ASSERT_TRUE(read.table) << read.error;
    std::vector<TrendValues> recorded;
    recorder->Visit(from_ms, to_ms,
                    [&](std::uint64_t, const TrendEnvelope& e) { recorded.push_back(e.last); });
    ASSERT_EQ(read.table->Size(), recorded.size());
    std::size_t seen = 0;
    for (std::size_t row = 0; row < recorded.size(); ++row) {
      for (std::size_t v = 0; v < kTrendValueCount; ++v) {
        const double got = read.table->ValueAt(row, TrendValue(v));
        const auto want = static_cast<float>(recorded[row][v]);
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << row << " " << v;
      }
      // Counts the rows in which branch 3 has a seen value. Branch 1 must have none in either
      // window.
      seen += std::isnan(read.table->ValueAt(row, kSeen3)) ? 0 : 1;
      EXPECT_TRUE(std::isnan(read.table->ValueAt(row, kSeen1)));
    }
    // Without this lower bound the loop could pass by comparing NaN with NaN throughout. At least
    // 20 rows of each window, the one in which the drift begins included, must hold a real value.
    EXPECT_GE(seen, 20u);
  }

  struct Case {
    std::string faults;
    bool counts;
  };
  // The column holds words separated by blanks, some with a value after an equals sign. A word
  // beginning with sensor_ makes the seen value count, whether it comes first, last or beside
  // others; faults of the load or the valve and the word external do not.
  const Case cases[] = {
      {"", false},
      {"heat_load=-0.05 valve_stuck external", false},
      {"sensor_bias=0.5", true},
      {"heat_load=0.1 sensor_noise=0.3", true},
      {"sensor_frozen external", true},
      {"valve_slow=3 sensor_frozen", true},
  };
  std::string csv;
  // Both optional column groups are switched on, since the fault and seen columns are what this
  // part is about. The callback gathers the chunks and returns true to let the writer go on.
  RowWriter writer(OutputFormat::kCsv, RowGroups{true, true}, [&](std::string_view chunk) {
    csv += chunk;
    return true;
  });
  writer.Header();
  PlantRow row;
  row.task = "sample";
  row.flow = " ";
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    row.t_ms = k * 1000;
    row.faults[1] = cases[k].faults;
    // Branch 1 gets a seen value but no fault text, branch 2 gets both, and branch 3 gets no seen
    // value. The values 21.25 + k are exact in float, so they can be compared for equality below.
    row.seen = {19.5, 21.25 + static_cast<double>(k), PlantRow::kNoSeen};
    writer.Row(row);
  }
  // The writer may still hold text it has not handed to the callback, so csv is complete only
  // after the flush.
  writer.Flush();
  const ReadRowsResult read = ReadRows(csv, '.');
  ASSERT_TRUE(read.table) << read.error;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].faults);
    // Branch 1's 19.5 was written, yet it must not show up as a trend value, because its fault
    // column is empty.
    EXPECT_TRUE(std::isnan(read.table->ValueAt(k, kSeen1)));
    EXPECT_TRUE(std::isnan(read.table->ValueAt(k, kSeen3)));
    if (cases[k].counts) {
      EXPECT_EQ(read.table->ValueAt(k, kSeen2), 21.25f + static_cast<float>(k));
    } else {
      EXPECT_TRUE(std::isnan(read.table->ValueAt(k, kSeen2)));
    }
  }
}

// In a sample the report may name a target text that has changed since the failed run: the
// text of the row above still names the branch; a report no text names marks every branch.
TEST(ReadRows, ASampledReportMarksTheBranchItNames) {
  // A run of zero length sampled each second gives a header and a single row at 0 ms, which serves
  // as the pattern for the rows made below.
  const std::string head = Simulate({"--duration", "0", "--sample", "1000", "--targets"});
  const std::string row0 = head.substr(head.find('\n') + 1);  // targets 20,20,20
  // Builds a row by text surgery. The time is the single character 0 at the front. The report of
  // the pattern row is empty, so the character just before ",20,20,20" is the comma that leads
  // into it; that comma is dropped and written again with the new report behind it. Neither the
  // reports nor the targets used here hold a comma or a quote, so they need no quoting.
  auto row = [&](int t, const std::string& report, const std::string& target2) {
    std::string r = row0;
    r.replace(0, 1, std::to_string(t));
    const std::size_t tail = r.rfind(",20,20,20\n");
    return r.substr(0, tail - 1) + "," + report + ",20," + target2 + ",20\n";
  };
  const std::string input = head.substr(0, head.find('\n') + 1) + row(0, "", "abc") +
                            row(1000, "'abc' is not a valid floating point value.", "21") +
                            row(2000, "'xyz' is not a valid floating point value.", "21");
  const ReadRowsResult read = ReadRows(input, '.');
  ASSERT_TRUE(read.table) << read.error;
  const RowTable& t = *read.table;
  EXPECT_TRUE(std::isnan(t.ValueAt(0, kTarget2)));
  EXPECT_EQ(t.ValueAt(1, kTarget2), 21.0f);
  // Row 1's own targets are 20, 21, 20, none of which is the 'abc' of the report. The row above
  // still has abc as target 2, so branch 2 is marked and the others are not.
  EXPECT_EQ(t.ValueAt(1, kFailed2), 1.0f);
  EXPECT_TRUE(std::isnan(t.ValueAt(1, kFailed1)));
  EXPECT_TRUE(std::isnan(t.ValueAt(1, kFailed3)));
  // The text 'xyz' stands neither in row 2 nor in the row above, so the failure cannot be tied to
  // one branch and is shown on all three.
  for (TrendValue v : {kFailed1, kFailed2, kFailed3}) EXPECT_EQ(t.ValueAt(2, v), 1.0f);
}

// A bad input is refused with the line it is on and what is wrong there.
TEST(ReadRows, ABadLineIsNamedWithItsNumber) {
  // The string named header holds the header line and one row. It is split into head, the header
  // line with its line break, and good, the row with its own, so that cases can be put together
  // line by line.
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
      {jsonl + "[1]\n", "line 2: an array, not a JSON object of the simulator's keys"},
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
       "line 1: not valid JSON at column " + std::to_string(jsonl.find("\"flow\":") + 10) +
           ": syntax error while parsing value - invalid string: forbidden character after "
           "backslash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ReadRowsResult read = ReadRows(c.input, '.');
    // A refusal gives no table at all, even where good rows came before the bad line.
    EXPECT_FALSE(read.table.has_value());
    EXPECT_EQ(read.error, c.error);
  }
}

// A row as read, its texts kept beyond the handler, compared field by field.
struct KeptRow {
  std::uint64_t t_ms = 0;
  std::string task;
  std::array<std::int32_t, 3> openings{};
  // Stored as bits because == on doubles takes 0.0 and -0.0 as equal, which would hide a lost
  // sign.
  std::array<std::uint64_t, 3> offset_bits{};  // the double exactly, the sign of zero included
  std::array<std::string, 3> readouts;
  std::array<std::uint32_t, 3> intervals{};
  std::array<std::int32_t, 3> pumps{};
  std::array<bool, 3> stopped{};
  std::string flow;
  std::string report;
  std::array<std::string, 3> targets;
  std::array<std::string, 3> faults;
  std::string pump_faults;
  // Stored as bits for the opposite reason as well: a NaN is unequal to itself, so two rows
  // without a seen value could not match as doubles. Keep folds the NaN patterns into one to make
  // this work.
  std::array<std::uint64_t, 3> seen_bits{};
  std::size_t line = 0;
  // Compares member by member, so a field added to this struct takes part in the tests as soon as
  // Keep fills it in.
  bool operator==(const KeptRow&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// KeptRow. It turns the bits back into doubles, which makes a failed comparison readable.
void PrintTo(const KeptRow& r, std::ostream* os) {
  *os << "line " << r.line << ": t_ms " << r.t_ms << " " << r.task << " openings "
      << PrintToString(r.openings) << " offsets";
  for (std::uint64_t bits : r.offset_bits) *os << " " << std::bit_cast<double>(bits);
  *os << " readouts " << PrintToString(r.readouts) << " intervals " << PrintToString(r.intervals)
      << " pumps " << PrintToString(r.pumps) << " stopped " << PrintToString(r.stopped) << " flow "
      << PrintToString(r.flow) << " report " << PrintToString(r.report) << " targets "
      << PrintToString(r.targets) << " faults " << PrintToString(r.faults) << " "
      << PrintToString(r.pump_faults) << " seen";
  for (std::uint64_t bits : r.seen_bits) *os << " " << std::bit_cast<double>(bits);
}

// Used for the rows expected and for the rows read, so both get the same treatment of texts and
// NaN. The line is passed separately because PlantRow does not carry it. Applied to a default
// PlantRow, it also gives the seen_bits that stand for no value.
KeptRow Keep(const PlantRow& row, std::size_t line) {
  KeptRow k;
  k.t_ms = row.t_ms;
  k.task = row.task;
  k.openings = row.openings;
  for (std::size_t i = 0; i < 3; ++i) {
    k.offset_bits[i] = std::bit_cast<std::uint64_t>(row.offsets[i]);
    k.readouts[i] = row.readouts[i];
    k.targets[i] = row.targets[i];
    k.faults[i] = row.faults[i];
    // Every NaN is the one "nothing seen yet".
    k.seen_bits[i] =
        std::isnan(row.seen[i]) ? 0x7FF8000000000000u : std::bit_cast<std::uint64_t>(row.seen[i]);
  }
  k.pump_faults = row.pump_faults;
  k.intervals = row.intervals;
  k.pumps = row.pumps;
  k.stopped = row.stopped;
  k.flow = row.flow;
  k.report = row.report;
  k.line = line;
  return k;
}

// The outcome of one pass through a RowReader. After a refusal, rows still holds what was handed
// on before the fault.
struct Reading {
  std::vector<KeptRow> rows;
  std::string error;
  std::optional<OutputFormat> format;
  bool with_targets = false;
  RowGroups groups;
};

// `input` through a RowReader in chunks of `chunk` bytes.
Reading ReadIn(std::string_view input, std::size_t chunk = std::string_view::npos) {
  Reading r;
  RowReader reader([&](const PlantRow& row, std::size_t line) {
    r.rows.push_back(Keep(row, line));
    return true;
  });
  bool ok = true;
  // With the default chunk, substr takes the whole input and adding npos to 0 puts the position
  // past the end, so the loop runs once. An empty input skips the loop, and Finish alone has to
  // judge it.
  for (std::size_t at = 0; ok && at < input.size(); at += chunk) {
    ok = reader.Feed(input.substr(at, chunk));
  }
  // Finish must follow the last chunk, since only then is it known that an unfinished row or an
  // open quote will not be completed. It is left out after a refusal, which is already final.
  if (ok) ok = reader.Finish();
  // The handler here does not stop the reading, so a false result must come with an error text,
  // and a true one without.
  EXPECT_EQ(ok, reader.Error().empty());
  r.error = reader.Error();
  r.format = reader.Format();
  r.with_targets = reader.WithTargets();
  r.groups = reader.Groups();
  return r;
}

// Rows written by RowWriter, and what each must read back as (its line included).
struct Written {
  std::string text;
  std::vector<KeptRow> rows;
};

// With `crlf`, each line ends in CR LF, as on Windows (a line break inside quotes stays LF).
Written Write(OutputFormat format, RowGroups groups, const std::vector<PlantRow>& rows,
              bool crlf = false);
// Shorthand for the tests that do not deal with faults: the flag chooses the target columns, and
// the fault columns stay off.
Written Write(OutputFormat format, bool targets, const std::vector<PlantRow>& rows,
              bool crlf = false) {
  return Write(format, RowGroups{targets, false}, rows, crlf);
}
Written Write(OutputFormat format, RowGroups groups, const std::vector<PlantRow>& rows, bool crlf) {
  Written w;
  RowWriter writer(format, groups, [&](std::string_view chunk) {
    w.text += chunk;
    return true;
  });
  // Flushes first so that the last character of the text is the line feed just written, then puts
  // the CR in front of it. JSON lines have no header, so the text can still be empty on the first
  // call, and size() - 1 would wrap around.
  const auto end_line = [&] {
    EXPECT_TRUE(writer.Flush());
    if (crlf && !w.text.empty()) w.text.insert(w.text.size() - 1, "\r");
  };
  writer.Header();
  for (const PlantRow& row : rows) {
    // Finishes the line before this row, the header or the previous row, so that the count below
    // sees its line break.
    end_line();
    // Counts line feeds within quoted fields too, because the reader numbers physical lines. A CSV
    // row whose text has one line break thus moves the next row on by two.
    const auto line = static_cast<std::size_t>(std::count(w.text.begin(), w.text.end(), '\n'));
    writer.Row(row);
    KeptRow kept = Keep(row, line + 1);
    // Columns that are not written cannot be read back, so the expected row gets empty texts and
    // no seen values in their place.
    if (!groups.targets) kept.targets = {};
    if (!groups.faults) {
      kept.faults = {};
      kept.pump_faults.clear();
      kept.seen_bits = Keep(PlantRow{}, 0).seen_bits;
    }
    w.rows.push_back(kept);
  }
  end_line();
  return w;
}

// What the plant's texts may hold, with the quoting and escaping each needs.
std::vector<std::string> Texts() {
  // Several of these are traps for a reader: a CR at the end of a field looks like the start of a
  // CR LF line end, a field of quotes alone is doubled throughout, and a backslash followed by
  // u0041 is plain text that must not become the letter A. The last one is given its length of 10,
  // as the NUL would otherwise end it.
  return {"",
          "plain",
          "21,5",
          "'ab,c' is not a valid floating point value.",
          "say \"hi\"",
          "\"",
          "\"\"",
          "\",\"",
          "line\nbreak",
          "cr at the end\r",
          "\r\n",
          "a\r\nb\n\n",
          ",,,",
          " ",
          "teplota \u00b0C",
          "\t\x01\x1f\x7f",
          "\\back\\slash \\u0041",
          std::string("nul\0inside", 10)};
}

// Rows whose every text column holds each text of Texts() in turn, several quoted fields in a
// row, and numbers at the ends of their ranges; the tasks in turn; then a row of texts longer
// than a chunk.
std::vector<PlantRow> RowsOf(const std::vector<std::string>& texts) {
  // Includes both zeros, a value that needs 17 digits, the smallest subnormal and smallest normal
  // doubles, the largest finite ones, and large whole numbers around the point where printing
  // changes to an exponent.
  const std::vector<double> offsets = {0.0,
                                       -0.0,
                                       0.1,
                                       -1.5,
                                       0.30000000000000004,
                                       5e-324,
                                       2.2250738585072014e-308,
                                       1.7976931348623157e308,
                                       -1.7976931348623157e308,
                                       1e16,
                                       123456789012345680.0,
                                       9007199254740992.0,
                                       1e21,
                                       -20.000000000000004};
  std::vector<PlantRow> rows;
  const std::size_t n = texts.size();
  for (std::size_t k = 0; k < n; ++k) {
    PlantRow row;
    row.t_ms = 1000 * k;
    row.task = kRowTasks[k % kRowTasks.size()];
    for (std::size_t i = 0; i < 3; ++i) {
      // The shifts 0 to 11 give the twelve text columns twelve neighbouring texts. In row 0 the
      // readouts hold texts 0 to 2, the targets 3 to 5, flow 6, report 7, the faults 8 to 10 and
      // the pump faults 11. Over n rows each column goes through the whole list.
      row.readouts[i] = texts[(k + i) % n];
      row.targets[i] = texts[(k + 3 + i) % n];
      row.offsets[i] = offsets[(k + i) % offsets.size()];
      // Takes the lowest three bits of k, so eight rows run through the eight combinations; k = 5
      // gives true, false, true.
      row.stopped[i] = ((k >> i) & 1) != 0;
    }
    row.flow = texts[(k + 6) % n];
    row.report = texts[(k + 7) % n];
    for (std::size_t i = 0; i < 3; ++i) {
      row.faults[i] = texts[(k + 8 + i) % n];
      // When k % 4 is 0, 1 or 2, that branch has no seen value; when it is 3, the three branches
      // have one.
      row.seen[i] = k % 4 == i ? PlantRow::kNoSeen : offsets[(k + 5 + i) % offsets.size()];
    }
    row.pump_faults = texts[(k + 11) % n];
    row.openings = {std::numeric_limits<std::int32_t>::min(), 0,
                    std::numeric_limits<std::int32_t>::max()};
    row.intervals = {0, 1800, std::numeric_limits<std::uint32_t>::max()};
    row.pumps = {static_cast<std::int32_t>(k), -1, 2000};
    rows.push_back(row);
  }
  // Offsets of every bit pattern that is a finite double, in rows of short texts.
  std::mt19937_64 random(11);
  const std::uint64_t last = rows.back().t_ms;
  for (std::uint64_t k = 1; k <= 300; ++k) {
    PlantRow row = rows[1];
    // Times go on rising from the last row, in steps of 1 ms.
    row.t_ms = last + k;
    for (double& offset : row.offsets) {
      // Patterns with an exponent of all ones are infinities or NaN, which are not valid offsets,
      // so they are drawn again.
      do {
        offset = std::bit_cast<double>(random());
      } while (!std::isfinite(offset));
    }
    rows.push_back(row);
  }
  // Static, so that the text outlives this call whatever the returned rows hold of it.
  static const std::string long_text = [] {
    std::string text;  // of every character that is quoted
    while (text.size() < 70000) text += "\",\n\r x\"\"";
    return text;
  }();
  PlantRow row = rows[1];
  // The largest time a row can hold. It is valid here because this row comes last.
  row.t_ms = std::numeric_limits<std::uint64_t>::max();
  row.readouts[0] = long_text;
  row.report = long_text;
  row.targets[1] = long_text;
  rows.push_back(row);
  return rows;
}

// Every field of every row reads back as RowWriter wrote it, whichever the form, and however
// the input is cut into chunks (a quoted field, a doubled quote, a CR before its LF and the
// byte order mark split anywhere).
TEST(RowReader, ReadsBackEveryRowAsWritten) {
  const std::vector<std::string> texts = Texts();
  std::vector<std::string> json_texts = texts;
  json_texts.push_back("\u00e9\U0001F600");  // JSON lines are UTF-8 ...
  std::vector<std::string> csv_texts = texts;
  csv_texts.push_back("\xff\xfe not UTF-8");  // ... CSV is bytes
  struct Case {
    OutputFormat format;
    RowGroups groups;
    bool byte_order_mark;
    bool crlf;
  };
  const RowGroups plain{false, false}, targets{true, false}, faults{false, true}, both{true, true};
  const Case cases[] = {
      {OutputFormat::kCsv, targets, false, false},   {OutputFormat::kCsv, plain, false, false},
      {OutputFormat::kJsonl, targets, false, false}, {OutputFormat::kJsonl, plain, false, false},
      {OutputFormat::kCsv, targets, true, false},    {OutputFormat::kJsonl, targets, true, false},
      {OutputFormat::kCsv, targets, false, true},    {OutputFormat::kCsv, plain, false, true},
      {OutputFormat::kJsonl, targets, false, true},  {OutputFormat::kCsv, faults, false, false},
      {OutputFormat::kCsv, both, false, true},       {OutputFormat::kJsonl, faults, false, false},
      {OutputFormat::kJsonl, both, true, false},
  };
  for (const Case& c : cases) {
    const bool csv = c.format == OutputFormat::kCsv;
    // Each format gets its own list, since bytes that are not UTF-8 would make the JSON lines
    // invalid.
    const Written written = Write(c.format, c.groups, RowsOf(csv ? csv_texts : json_texts), c.crlf);
    const std::string input = (c.byte_order_mark ? "\xEF\xBB\xBF" : "") + written.text;
    // The whole input at once gives the plain case, single bytes split every sequence at each
    // possible place, 7 makes the cuts drift through the rows, and 65536 is a buffer of realistic
    // size.
    for (const std::size_t chunk :
         {std::string_view::npos, std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(std::string(csv ? "CSV" : "JSON lines") +
                   (c.groups.targets ? " with targets" : "") +
                   (c.groups.faults ? " with faults" : "") +
                   (c.byte_order_mark ? " after a byte order mark" : "") +
                   (c.crlf ? " in CR LF lines" : "") + ", chunks of " + std::to_string(chunk));
      const Reading read = ReadIn(input, chunk);
      ASSERT_EQ(read.error, "");
      EXPECT_EQ(read.format, c.format);
      EXPECT_EQ(read.groups, c.groups);
      ASSERT_EQ(read.rows.size(), written.rows.size());
      for (std::size_t i = 0; i < read.rows.size(); ++i) {
        // Stops at the first difference, as one lost field boundary would otherwise report
        // thousands of rows.
        ASSERT_EQ(read.rows[i], written.rows[i]) << "row " << i;
      }
    }
  }
}

// The simulator's rows under a decimal comma hold several quoted fields: targets "21,5" and a
// report that quotes "ab,c". Each value is read from its own field.
TEST(ReadRows, TargetsWithCommasReadAsTheyStand) {
  const std::string csv =
      Simulate({"--duration", "20", "--sample", "1000", "--targets", "--decimal-separator", ",",
                "--target", "1=21,5", "--target", "2=ab,c", "--target", "3=-3,25"});
  // Makes sure the simulator did write the quoted fields. Otherwise the checks below could pass on
  // an input without the commas this test is about.
  ASSERT_NE(
      csv.find(",\"'ab,c' is not a valid floating point value.\",\"21,5\",\"ab,c\",\"-3,25\""),
      std::string::npos)
      << csv;
  const ReadRowsResult read = ReadRows(csv, ',');
  ASSERT_TRUE(read.table) << read.error;
  const RowTable& t = *read.table;
  ASSERT_EQ(t.Size(), 21u);
  for (std::size_t row = 0; row < t.Size(); ++row) {
    EXPECT_EQ(t.ValueAt(row, kTarget1), 21.5f) << row;
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kTarget2))) << row;
    EXPECT_EQ(t.ValueAt(row, kTarget3), -3.25f) << row;
    // Row 0 is the state at 0 s, and the report is not checked there. From row 1 on, the report
    // names ab,c, which is the text of target 2 alone.
    if (row == 0) continue;
    EXPECT_EQ(t.ValueAt(row, kFailed2), 1.0f) << row;
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed1))) << row;
    EXPECT_TRUE(std::isnan(t.ValueAt(row, kFailed3))) << row;
  }
}

// JSON lines of the simulator's keys read as JSON: in any order, with any white space and
// escapes; whole numbers may have a minus sign, offsets any form of a number.
TEST(RowReader, ReadsJsonLinesAsJson) {
  const std::string line =
      "{ \"target3\" : \"\\u0032\\u0030\" , \"report\":\"\\\"\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d"
      "\\ude00\", \"flow\":\"7\",\"stopped3\":false,\"stopped2\":true,\"stopped1\":false,"
      "\"pump3\":0,\"pump2\":100,\"pump1\":-0,\"interval3\":700,\"interval2\":600,"
      "\"interval1\":4294967295,\"readout3\":\"\",\"readout2\":\"\",\"readout1\":\"\","
      "\"offset3\":-0,\"offset2\":1E2,\"offset1\":-2.5e-1,\"opening3\":-2147483648,"
      "\"opening2\":2147483647,\"opening1\":0,\"task\":\"Timer5\",\"t_ms\":18446744073709551615,"
      "\"target1\":\"a\",\"target2\":\"b\"}\t\r\n";
  const Reading read = ReadIn(line);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.rows.size(), 1u);
  KeptRow want;
  want.t_ms = std::numeric_limits<std::uint64_t>::max();
  want.task = "Timer5";
  // The smallest 32-bit value is written as a difference because 2147483648 does not fit an int.
  // It comes last, as opening3, although it was first in the input.
  want.openings = {0, 2147483647, -2147483647 - 1};
  // The minus of -0 must survive in an offset, which is a double, while for pump1, a whole number,
  // -0 is simply 0.
  want.offset_bits = {std::bit_cast<std::uint64_t>(-0.25), std::bit_cast<std::uint64_t>(100.0),
                      std::bit_cast<std::uint64_t>(-0.0)};
  want.intervals = {4294967295u, 600, 700};
  want.pumps = {0, 100, 0};
  want.stopped = {false, true, false};
  want.flow = "7";
  want.report = "\"/\b\f\n\r\t\u00e9\U0001F600";
  want.targets = {"a", "b", "20"};
  // The object has no fault keys, so the seen values must be those of an untouched row.
  want.seen_bits = Keep(PlantRow{}, 0).seen_bits;
  want.line = 1;
  EXPECT_EQ(read.rows[0], want);
  EXPECT_TRUE(read.with_targets);
}

// Bad input is refused with the line it is on and what is wrong there, the same however the
// input comes in chunks; nothing after the fault is read.
TEST(RowReader, RefusesABadLineWhereverTheChunksEnd) {
  const std::string csv = Simulate({"--duration", "0", "--sample", "1000"});
  const std::string head = csv.substr(0, csv.find('\n') + 1);
  const std::string good = csv.substr(head.size());
  const std::string jsonl = Simulate({"--duration", "0", "--sample", "1000", "--format", "jsonl"});
  // The JSON row with `value` in place of the value of `key`.
  const auto json_with = [&](const std::string& key, const std::string& value) {
    const std::size_t at = jsonl.find("\"" + key + "\":") + key.size() + 3;
    const std::size_t end =
        jsonl.find_first_of(",}", jsonl[at] == '"' ? jsonl.find('"', at + 1) : at);
    return jsonl.substr(0, at) + value + jsonl.substr(end);
  };
  const std::string bom = "\xEF\xBB\xBF";
  // As long as the bound by itself, so whatever stands before it in the row pushes the row over.
  const std::string huge(RowReader::kMaxRowBytes, 'x');
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {bom, "line 1: the input is empty"},
      {"\xEF\xBB", "line 1: not the simulator's CSV header, nor a JSON object: '\\xef\\xbb'"},
      {bom + bom + head + good,
       "line 1: not the simulator's CSV header, nor a JSON object: '\\ufeff" + head.substr(0, 79) +
           "'\u2026"},
      {head + bom + good, "line 2: t_ms is '\\ufeff0', not a time in whole milliseconds"},
      {head + "0,sample," + huge + "\n", "line 2: the row is longer than 4 MiB, which no row is"},
      {head + good + "\"" + huge, "line 3: the row is longer than 4 MiB, which no row is"},
      {jsonl + "{" + huge, "line 2: the row is longer than 4 MiB, which no row is"},
      {std::string(1000, '\0'), "line 1: not the simulator's CSV header, nor a JSON object: '" +
                                    [] {
                                      std::string zeros;
                                      for (int i = 0; i < 80; ++i) zeros += "\\x00";
                                      return zeros;
                                    }() +
                                    "'\u2026"},
      {head + good + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1,\"x\"\r",
       "line 3: field 21 goes on after its closing quote"},
      {head + good + "0,sample,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1,\"x\"\r,\n",
       "line 3: field 21 goes on after its closing quote"},
      {head + "0,sample,0,0,0,0,0,0, , , ,-0,600,700,0,0,0,1,1,1, ,\n",
       "line 2: interval1 is '-0', not a period in whole milliseconds"},
      {head + "0,sample,2147483648,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,\n",
       "line 2: opening1 is '2147483648', not a whole number"},
      {head + "0,sample,0,0,0,1e400,0,0, , , ,500,600,700,0,0,0,1,1,1, ,\n",
       "line 2: offset1 is '1e400', not a number"},
      {jsonl + "\n", "line 2: an empty line, not a JSON object of the simulator's keys"},
      {jsonl + "5\n", "line 2: '5', not a JSON object of the simulator's keys"},
      {jsonl + jsonl.substr(0, jsonl.size() - 1) + " x\n",
       "line 2: not valid JSON at column " + std::to_string(jsonl.size() + 1) +
           ": syntax error while parsing value - invalid literal; expected end of input"},
      {json_with("t_ms", "-0"), "line 1: t_ms is '-0', not a time in whole milliseconds"},
      {json_with("t_ms", "-1"), "line 1: t_ms is '-1', not a time in whole milliseconds"},
      {json_with("t_ms", "1.0"), "line 1: t_ms is '1.0', not a time in whole milliseconds"},
      {json_with("t_ms", "18446744073709551616"),
       "line 1: t_ms is '18446744073709551616', not a time in whole milliseconds"},
      {json_with("opening1", "2147483648"), "line 1: opening1 is '2147483648', not a whole number"},
      {json_with("interval1", "-5"),
       "line 1: interval1 is '-5', not a period in whole milliseconds"},
      {json_with("offset1", "1e400"), "line 1: offset1 is '1e400', not a number"},
      {json_with("offset1", "null"), "line 1: offset1 is 'null', not a number"},
      {json_with("offset1", "\"0\""), "line 1: offset1 is a string"},
      {json_with("pump1", "[1]"), "line 1: pump1 is an array, not a whole number"},
      {json_with("flow", "{\"a\":1}"), "line 1: flow is an object, not a string"},
      {json_with("flow", "5"), "line 1: flow is '5', not a string"},
      {json_with("task", "false"), "line 1: task is 'false', not a string"},
      {json_with("task", "\"Timer9\""),
       "line 1: task is 'Timer9', not a task (Timer1 to Timer5, or sample)"},
      {json_with("stopped1", "0"), "line 1: stopped1 is '0', not true or false"},
      {json_with("readout1", "\"\xff\""),
       "line 1: not valid JSON at column " + std::to_string(jsonl.find("\"readout1\":") + 13) +
           ": syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {json_with("readout1", "\"\x01\""),
       "line 1: not valid JSON at column " + std::to_string(jsonl.find("\"readout1\":") + 13) +
           ": syntax error while parsing value - invalid string: control character U+0001 "
           "(SOH) must be escaped to \\u0001"},
      {json_with("readout1", "\"\\ud800\""),
       "line 1: not valid JSON at column " + std::to_string(jsonl.find("\"readout1\":") + 19) +
           ": syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must "
           "be followed by U+DC00..U+DFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PrintToString(c.input.substr(0, 300)));
    EXPECT_EQ(ReadIn(c.input).error, c.error);
    // Single bytes are tried on the short inputs alone; those beyond 4 MiB would take millions of
    // calls. The 4096-byte chunks below still cut the long ones.
    if (c.input.size() < 10000) {
      EXPECT_EQ(ReadIn(c.input, 1).error, c.error);
    }
    EXPECT_EQ(ReadIn(c.input, 4096).error, c.error);
  }
}

// The longest row the simulator can write (texts of 128 KiB from its command line, the most a
// Linux argument holds, of characters that JSON lines write six times as long) is read.
TEST(RowReader, ReadsTheLongestRowTheSimulatorWrites) {
  // In JSON lines each such byte takes six characters, so a target of 131056 bytes grows to
  // 786336. The three targets and the report that quotes one come to about 3.15 million
  // characters, which stays under the 4 MiB bound of a row.
  const std::string target(128 * 1024 - 16, '\x01');
  const std::string report = ConvertErrorMessage(target) + ".";
  PlantRow row;
  row.task = "sample";
  row.targets = {target, target, target};
  row.report = report;
  for (const OutputFormat format : {OutputFormat::kCsv, OutputFormat::kJsonl}) {
    // Two such rows together are longer than 4 MiB as JSON lines, so this also shows that the
    // bound starts afresh with each row.
    const Written written = Write(format, true, {row, row});
    const Reading read = ReadIn(written.text, 65536);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.rows, written.rows);
  }
}

// A handler takes the rows one at a time, with the line each begins on, and may stop the
// reading, which is no error.
TEST(RowReader, HandsOnEachRowWithItsLineAndStopsWhenAsked) {
  PlantRow row;
  row.task = "Timer1";
  PlantRow broken = row;
  broken.report = "two\nlines";
  const Written written = Write(OutputFormat::kCsv, false, {row, broken, row, row});
  std::vector<std::size_t> lines;
  RowReader reader([&](const PlantRow&, std::size_t line) {
    lines.push_back(line);
    // Returns false on the third row, so the fourth must not arrive although it is in the same
    // chunk.
    return lines.size() < 3;
  });
  EXPECT_FALSE(reader.Feed(written.text));
  // Feed returns false both for a refusal and for a stop the handler asked for; Refused and an
  // empty Error tell them apart.
  EXPECT_FALSE(reader.Refused());
  EXPECT_EQ(reader.Error(), "");
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 5}));
  // A stopped reader stays stopped: more input and the end of input return false, and the handler
  // is not called again.
  EXPECT_FALSE(reader.Feed(written.text));
  EXPECT_FALSE(reader.Finish());
  EXPECT_EQ(lines.size(), 3u);
}

// An input that cannot be rows is refused as it is read, however much of it there is: the
// reader takes no more than the first line's judgement or a row's bound, plus a chunk.
TEST(RowReader, StopsAnEndlessInputSoon) {
  constexpr std::size_t kChunk = 1 << 16;
  const std::string header =
      Simulate({"--duration", "0", "--targets"})
          .substr(0, Simulate({"--duration", "0", "--targets"}).find('\n') + 1);
  std::mt19937 random(3);
  struct Case {
    const char* what;
    std::string head;
    // A plain function pointer is enough, as the lambdas capture nothing: kChunk is a constant,
    // and the generator is passed in.
    std::string (*more)(std::mt19937&);
    // How many bytes beyond the head may be fed before the refusal. Input that is wrong from the
    // start gets one chunk; a row that merely does not end gets the bound of a row and one chunk
    // more.
    std::size_t most;
    std::string error;
  };
  const Case cases[] = {
      {"zeros (/dev/zero)", "", [](std::mt19937&) { return std::string(kChunk, '\0'); }, kChunk,
       "line 1: not the simulator's CSV header, nor a JSON object: '\\x00"},
      {"random bytes", "",
       [](std::mt19937& r) {
         std::string bytes(kChunk, '\0');
         for (char& b : bytes) b = static_cast<char>(r());
         return bytes;
       },
       kChunk, "line 1: "},
      {"a row without end", header + "0,sample,",
       [](std::mt19937&) { return std::string(kChunk, 'x'); }, RowReader::kMaxRowBytes + kChunk,
       "line 2: the row is longer than 4 MiB, which no row is"},
      {"a quoted field without end", header + "0,sample,\"",
       [](std::mt19937&) { return std::string(kChunk, '\n'); }, RowReader::kMaxRowBytes + kChunk,
       "line 2: the row is longer than 4 MiB, which no row is"},
      {"a JSON object without end", "{\"t_ms\":0,\"report\":\"",
       [](std::mt19937&) { return std::string(kChunk, 'x'); }, RowReader::kMaxRowBytes + kChunk,
       "line 1: the row is longer than 4 MiB, which no row is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowReader reader([](const PlantRow&, std::size_t) { return true; });
    std::size_t fed = c.head.size();
    bool reading = reader.Feed(c.head);
    // Bounded by what is fed, not by time: a reader that takes everything fails here.
    while (reading && fed < 64 * kChunk + RowReader::kMaxRowBytes) {
      // The limit of the loop is 64 chunks of 64 KiB plus the 4 MiB of a row, 8 MiB together, well
      // above what a case is allowed.
      const std::string more = c.more(random);
      fed += more.size();
      reading = reader.Feed(more);
    }
    EXPECT_FALSE(reading);
    EXPECT_LE(fed, c.head.size() + c.most);
    EXPECT_EQ(reader.Error().substr(0, c.error.size()), c.error);
  }
}

// A file read in chunks: an endless one is refused after its first chunk, a failed read is
// told apart from a bad line, and a bad line read before the failure is the one reported.
TEST(ReadRows, ReadsAFileInChunks) {
  // The state behind a made-up file. The read function below advances given, which lets the test
  // see afterwards how much was asked of it.
  struct Source {
    std::string text;  // handed out first, then endless zeros or a failure
    bool fails = false;
    std::size_t given = 0;
  };
  // Follows the contract of a fopencookie read function: the number of bytes given, or -1 with
  // errno set. It does not return 0, so the file has no end, and the reader must stop by itself or
  // at the failure.
  const auto read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    Source& s = *static_cast<Source*>(cookie);
    if (s.given < s.text.size()) {
      // Hands out no more than what is left of the text, so the zeros or the failure begin with a
      // later call.
      const std::size_t n = std::min(size, s.text.size() - s.given);
      std::memcpy(buffer, s.text.data() + s.given, n);
      s.given += n;
      return static_cast<ssize_t>(n);
    }
    if (s.fails) {
      errno = EIO;
      return -1;
    }
    std::memset(buffer, 0, size);
    s.given += size;
    return static_cast<ssize_t>(size);
  };
  const std::string csv = Simulate({"--duration", "2", "--sample", "1000"});
  struct Case {
    const char* what;
    Source source;
    std::string error;
    int read_errno;
  };
  // Not const, because reading changes the sources. In the second case the rows are good, so the
  // error text is empty and read_errno alone tells of the failure. In the third the bad line wins,
  // and read_errno stays 0.
  Case cases[] = {
      {"endless zeros", Source{"", false, 0}, "line 1: not the simulator's CSV header", 0},
      {"rows, then a failure", Source{csv, true, 0}, "", EIO},
      {"a bad line, then a failure", Source{"garbage\n", true, 0},
       "line 1: not the simulator's CSV", 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only reading is provided. With no close function, fclose leaves the source alone, so its
    // count can still be looked at below.
    std::FILE* file = fopencookie(&c.source, "r", {read, nullptr, nullptr, nullptr});
    ASSERT_NE(file, nullptr);
    const ReadRowsResult result = ReadRows(file, '.');
    std::fclose(file);
    // A failure after good rows gives no table either, so a run that was cut off cannot pass for a
    // whole one.
    EXPECT_FALSE(result.table.has_value());
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(result.read_errno, c.read_errno);
    // Allows 128 KiB beyond the text, which leaves room for buffering but not for a reader that
    // goes on through the zeros.
    EXPECT_LE(c.source.given, c.source.text.size() + (1 << 17));
  }
  // And a whole file, as the table of the same text.
  std::FILE* file = fmemopen(const_cast<char*>(csv.data()), csv.size(), "r");
  ASSERT_NE(file, nullptr);
  const ReadRowsResult from_file = ReadRows(file, '.');
  std::fclose(file);
  ASSERT_TRUE(from_file.table) << from_file.error;
  // Two seconds sampled each second give rows at 0, 1000 and 2000 ms.
  EXPECT_EQ(from_file.table->Size(), 3u);
  EXPECT_EQ(from_file.table->TimeAt(2), 2000u);
}

// The inputs of a program that reads several runs, with the labels of the first ones.
TEST(InputsRefused, LabelsAndTheStandardInput) {
  // An empty list stands for the standard input and so counts as one input, which is why one label
  // is accepted there and two are not. Fewer labels than inputs are fine, and a dash may appear
  // once among the files.
  const struct {
    std::vector<std::string> inputs;
    std::size_t labels;
    std::optional<std::string> refused;
  } cases[] = {
      {{}, 0, std::nullopt},
      {{}, 1, std::nullopt},  // the standard input, with its label
      {{}, 2, "--label given 2 times for 1 input"},
      {{"a.csv", "-"}, 2, std::nullopt},
      {{"a.csv", "b.csv"}, 3, "--label given 3 times for 2 inputs"},
      {{"-", "a.csv", "-"}, 0, "the standard input (-) is given more than once"},
  };
  for (const auto& c : cases) {
    // An accepted combination returns no value, not an empty text, so the optional is compared as
    // a whole.
    EXPECT_EQ(InputsRefused(c.inputs, c.labels), c.refused) << c.inputs.size() << " " << c.labels;
  }
}

}  // namespace
}  // namespace jtx
