/*
 * Drives the simulator in process with command-line style arguments and compares the text it
 * emits, so timing, control and output format are checked together. Simulate parses the arguments
 * and gathers the chunks into one string; Lines splits it for exact text comparisons, and CsvRows
 * turns it into maps keyed by the header so tests can pick columns by name. Several tests depend
 * on the order of runs that fall on the same millisecond. The last test goes through SimulatorMain
 * instead, to check exit codes and streams.
 */
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace jtx {
namespace {

// Runs the simulator and returns its output.
std::string Simulate(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseSimOptions(args);
  EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
  std::string out;
  const bool ok = RunSimulation(*parsed.options, parsed.options->separator.value_or(U'.'),
                                [&](std::string_view chunk) {
                                  out += chunk;
                                  return true;
                                });
  EXPECT_TRUE(ok);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A CSV row by header key (rows with line breaks inside fields are not used here).
using Row = std::map<std::string, std::string>;
std::vector<Row> CsvRows(const std::string& text) {
  const auto lines = Lines(text);
  std::vector<std::string> keys;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // The added comma closes the last field through the same branch as the others, so a row that
    // ends in an empty report still yields that empty field.
    const std::string line = lines[i] + ",";
    for (std::size_t k = 0; k < line.size(); ++k) {
      const char c = line[k];
      // Inside quotes a doubled quote stands for one, so "a""b" gives a"b. This is tested first,
      // as otherwise both quotes would just toggle the state and vanish from the field.
      if (quoted && c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    if (i == 0) {
      keys = fields;
      continue;
    }
    EXPECT_EQ(fields.size(), keys.size()) << lines[i];
    Row row;
    for (std::size_t k = 0; k < keys.size() && k < fields.size(); ++k) row[keys[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

TEST(Simulator, HeaderAndFirstRows) {
  const auto lines = Lines(Simulate({"--duration", "1"}));
  // The header plus five runs: Timer1 at 500 and 1000, Timer2 at 600, Timer3 at 700 and Timer5 at
  // 1000. Timer4 has not run yet, so the readouts stay a single blank, while flow turns from blank
  // to 0 with Timer5.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,"
            "readout3,interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,"
            "flow,report");
  EXPECT_EQ(lines[1], "500,Timer1,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,");
  EXPECT_EQ(lines[2], "600,Timer2,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,");
  EXPECT_EQ(lines[3], "700,Timer3,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,");
  // At 1000 the pump staging, the newer timer, runs before the valve controller.
  EXPECT_EQ(lines[4], "1000,Timer5,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1,0,");
  EXPECT_EQ(lines[5], "1000,Timer1,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1,0,");
}

// Branch 1 from the start: the valve runs, the temperature model in between.
TEST(Simulator, WorkedTrajectoryOfBranchOne) {
  std::vector<std::string> sequence;
  for (const Row& row : CsvRows(Simulate({"--duration", "8"}))) {
    if (row.at("task") == "Timer1") sequence.push_back(row.at("opening1"));
    // Timer4 rows go into the same list, so the expected values also fix the order: at 2000 ms
    // Timer4 comes after the Timer1 runs at 500, 1000 and 1500 but before the one at 2000.
    if (row.at("task") == "Timer4") {
      sequence.push_back("T4:" + row.at("offset1") + "/" + row.at("readout1"));
    }
  }
  // Eight seconds hold 16 Timer1 runs and 4 Timer4 runs. Once the offset is below zero the opening
  // grows by 3 per run up to 30, then by 2. Offsets are compared as text, so even reordering the
  // floating-point arithmetic could break -1.2999999999999998. The readout cuts towards zero:
  // -0.88 gives 0, -1.14 gives -1.
  const std::vector<std::string> expected{"0",
                                          "0",
                                          "0",
                                          "T4:-0.5/0",
                                          "3",
                                          "6",
                                          "9",
                                          "12",
                                          "T4:-0.88/0",
                                          "15",
                                          "18",
                                          "21",
                                          "24",
                                          "T4:-1.14/-1",
                                          "27",
                                          "30",
                                          "32",
                                          "34",
                                          "T4:-1.2999999999999998/-1",
                                          "36"};
  EXPECT_EQ(sequence, expected);
}

TEST(Simulator, ControlLoopSettlesAroundTheTarget) {
  const auto rows = CsvRows(Simulate({"--duration", "3600", "--target", "1=22"}));
  // After an hour branch 1 swings in the band around its target, the valve around half open.
  int in_band = 0, late = 0;
  for (const Row& row : rows) {
    if (std::stoll(row.at("t_ms")) < 1'800'000 || row.at("task") != "Timer4") continue;
    ++late;
    const double temperature = 20 + std::stod(row.at("offset1"));
    if (temperature > 19 && temperature < 25) ++in_band;
    const int opening = std::stoi(row.at("opening1"));
    EXPECT_GE(opening, 30);
    EXPECT_LE(opening, 70);
  }
  // Without this check a simulation that yielded no late rows would pass, as 0 equals 0.
  EXPECT_GT(late, 0);
  EXPECT_EQ(in_band, late);
}

TEST(Simulator, TargetChangesComeBeforeTicksOfTheSameMillisecond) {
  // The --at options are not in time order here. Timer1 runs at 500, 1000 and 1500: the change to
  // abc already counts for the run at 1000, and the change back to 20 for the run at 1500. Branch
  // 2's text plays no part in Timer1 rows.
  const auto rows = CsvRows(Simulate(
      {"--duration", "1.5", "--at", "1000:1=abc", "--at", "1500:1=20", "--at", "1000:2=x"}));
  std::vector<std::string> reports;
  for (const Row& row : rows) {
    if (row.at("task") == "Timer1") reports.push_back(row.at("report"));
  }
  EXPECT_EQ(reports,
            (std::vector<std::string>{"", "'abc' is not a valid floating point value.", ""}));
}

TEST(Simulator, ReportsAreQuotedWhenNeeded) {
  const auto lines = Lines(Simulate({"--duration", "0.5", "--target", "1=a,\"b\""}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "500,Timer1,0,0,0,0,0,0, , , ,500,600,700,0,0,0,1,1,1, ,"
            "\"'a,\"\"b\"\"' is not a valid floating point value.\"");
}

TEST(Simulator, DecimalSeparatorDecides) {
  // The lambda returns branch 1's opening after the run at 500 ms. With a comma as separator, 20,5
  // is a target above 20 and the valve moves to 3; with a full stop the text is no number and the
  // valve stays at 0.
  auto report_at_500 = [](const std::string& separator) {
    return CsvRows(Simulate(
        {"--duration", "0.5", "--target", "1=20,5", "--decimal-separator", separator}))[0]
        .at("opening1");
  };
  EXPECT_EQ(report_at_500(","), "3");
  EXPECT_EQ(report_at_500("."), "0");
}

TEST(Simulator, SamplesAtEveryMultipleWithTheLastReport) {
  // Timer3 runs at 700 with '?' as its target, and the sample at 1000 still shows that failure
  // although later runs had none. The change at 800 arrives before Timer3 runs again. The bad text
  // for branch 2 is set at 2000 but reported when Timer2 next runs, so it shows in the sample at
  // 3000.
  const auto rows = CsvRows(Simulate({"--duration", "3", "--sample", "1000", "--at", "400:3=?",
                                      "--at", "800:3=20", "--at", "2000:2=bad"}));
  ASSERT_EQ(rows.size(), 4u);
  const char* times[] = {"0", "1000", "2000", "3000"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].at("t_ms"), times[i]);
    EXPECT_EQ(rows[i].at("task"), "sample");
  }
  EXPECT_EQ(rows[0].at("report"), "");
  EXPECT_EQ(rows[1].at("report"), "'?' is not a valid floating point value.");  // run at 700
  // A sample carries a failure that came after the sample before it, so the one shown at 1000 is
  // not repeated.
  EXPECT_EQ(rows[2].at("report"), "");
  EXPECT_EQ(rows[3].at("report"), "'bad' is not a valid floating point value.");
  // The sample at 1000 shows the pump staging that ran at 1000.
  EXPECT_EQ(rows[1].at("flow"), "0");
  EXPECT_EQ(rows[0].at("flow"), " ");
}

// A sample shows the plant as the row of the last run before it does (or as it starts), however
// the samples fall against the runs: on a run's millisecond, between runs, every millisecond.
void SamplesAreTheRowsOfTheLastRunBefore(const std::vector<std::string>& plant);

TEST(Simulator, SamplesShowThePlantAsTheRowOfTheLastRunBefore) {
  // Pump faults too: a converter that keeps pump 1 where its gauge stood at each run.
  const std::string lesson = ::testing::TempDir() + "sample_pump_faults.toml";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // Simulate reads it.
  std::ofstream(lesson) << "[[events]]\nat = \"0:30\"\npump = 2\npump_fails = \"on\"\n"
                           "[[events]]\nat = \"0:47.5\"\npump = 1\nconverter_fault = \"on\"\n"
                           "[[events]]\nat = \"1:10\"\npump = 2\npump_fails = \"off\"\n";
  const std::vector<std::string> plain = {"--duration", "90",          "--target", "1=35",
                                          "--at",       "1000:2=bad",  "--at",     "21000:2=-4",
                                          "--at",       "40000:1=0",   "--at",     "60000:3=60",
                                          "--at",       "60000:3=x y", "--at",     "70000:3=5"};
  std::vector<std::string> faulty = plain;
  faulty.insert(faulty.end(), {"--lesson", lesson, "--faults"});
  for (const auto& plant : {plain, faulty}) {
    SamplesAreTheRowsOfTheLastRunBefore(plant);
  }
}

void SamplesAreTheRowsOfTheLastRunBefore(const std::vector<std::string>& plant) {
  const auto runs = CsvRows(Simulate(plant));
  ASSERT_GT(runs.size(), 200u);
  // 1 samples every millisecond, 997 drifts against the timers, 1000 falls on runs, and 7000
  // leaves many runs between samples.
  for (const char* sample : {"1", "997", "1000", "7000"}) {
    std::vector<std::string> args = plant;
    args.insert(args.end(), {"--sample", sample});
    const auto samples = CsvRows(Simulate(args));
    ASSERT_EQ(samples.size(), 90'000 / std::stoull(sample) + 1) << sample;
    std::size_t next_run = 0;
    Row last;
    for (const Row& row : samples) {
      const std::uint64_t t = std::stoull(row.at("t_ms"));
      // The comparison includes t, so runs on the sample's own millisecond count, and the last of
      // several wins: for the sample at 1000 that is Timer1's row, not Timer5's.
      while (next_run < runs.size() && std::stoull(runs[next_run].at("t_ms")) <= t) {
        last = runs[next_run++];
      }
      if (last.empty()) {
        EXPECT_EQ(row.at("flow"), " ") << t;
        EXPECT_EQ(row.at("readout1"), " ") << t;
        continue;
      }
      for (const auto& [key, value] : row) {
        // These three differ by nature: a sample has its own time and task name, and its report
        // can come from an earlier run than the last.
        if (key == "t_ms" || key == "task" || key == "report") continue;
        ASSERT_EQ(value, last.at(key)) << key << " at " << t << " sampled every " << sample;
      }
    }
  }
}

TEST(Simulator, DurationIncludesRunsDueAtItsEnd) {
  EXPECT_EQ(Lines(Simulate({"--duration", "0.5"})).size(), 2u);
  // 0.4999 s is 499.9 ms and must not be rounded up to the run at 500.
  EXPECT_EQ(Lines(Simulate({"--duration", "0.4999"})).size(), 1u);
  EXPECT_EQ(Lines(Simulate({"--duration", "0"})).size(), 1u);
}

TEST(Simulator, JsonLines) {
  const auto lines =
      Lines(Simulate({"--duration", "2", "--format", "jsonl", "--target", "2=say \"hi\"\\\n\x01"}));
  ASSERT_FALSE(lines.empty());
  // There is no header line, so index 0 is the first run. Readouts and flow are strings because
  // they can be a blank, while the stopped flags are booleans.
  EXPECT_EQ(lines[0],
            "{\"t_ms\":500,\"task\":\"Timer1\",\"opening1\":0,\"opening2\":0,\"opening3\":0,"
            "\"offset1\":0,\"offset2\":0,\"offset3\":0,\"readout1\":\" \",\"readout2\":\" \","
            "\"readout3\":\" \",\"interval1\":500,\"interval2\":600,\"interval3\":700,"
            "\"pump1\":0,\"pump2\":0,\"pump3\":0,\"stopped1\":true,\"stopped2\":true,"
            "\"stopped3\":true,\"flow\":\" \",\"report\":\"\"}");
  EXPECT_EQ(lines[1].substr(0, 27), "{\"t_ms\":600,\"task\":\"Timer2\"");
  // Quotes and backslashes get a backslash, and the line break and the control character become
  // numeric escapes, which keeps each record on one line for Lines.
  EXPECT_NE(lines[1].find("\"report\":\"'say \\\"hi\\\"\\\\\\u000a\\u0001' is not a valid floating "
                          "point value.\"}"),
            std::string::npos)
      << lines[1];
  const std::string& last = lines.back();  // Timer4 at 2000 ran before Timer1
  EXPECT_NE(last.find("\"offset1\":-0.5"), std::string::npos) << last;
  EXPECT_NE(last.find("\"readout1\":\"0\""), std::string::npos) << last;
}

TEST(Simulator, TargetColumnsOnlyWhenAsked) {
  const std::vector<std::string> scenario = {"--duration",   "2",        "--sample", "1000", "--at",
                                             "1500:2=a,\"b", "--target", "3=24"};
  std::vector<std::string> with = scenario;
  with.push_back("--targets");
  const auto plain = Lines(Simulate(scenario));
  const auto targets = Lines(Simulate(with));
  ASSERT_EQ(plain.size(), targets.size());
  EXPECT_EQ(targets[0], plain[0] + ",target1,target2,target3");
  // Every other column stays exactly as it is without the option.
  for (std::size_t i = 1; i < plain.size(); ++i) {
    EXPECT_EQ(targets[i].substr(0, plain[i].size() + 1), plain[i] + ",") << i;
  }
  const auto rows = CsvRows(Simulate(with));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].at("target2"), "20");
  EXPECT_EQ(rows[2].at("target2"), "a,\"b") << "quoted like the other texts";
  EXPECT_EQ(rows[2].at("target3"), "24");

  with.insert(with.end(), {"--format", "jsonl"});
  const auto json = Lines(Simulate(with));
  EXPECT_NE(json[2].find(R"("report":"'a,\"b' is not a valid floating point value.",)"
                         R"("target1":"20","target2":"a,\"b","target3":"24"})"),
            std::string::npos)
      << json[2];
}

TEST(Simulator, MainReportsBadOptionsAndWriteFailures) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(SimulatorMain({"--target", "7=20"}, out, err), 2);
  EXPECT_EQ(std::ftell(out), 0);
  EXPECT_GT(std::ftell(err), 0);
  std::fclose(out);
  std::fclose(err);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  err = std::tmpfile();
  // Writes to /dev/full fail with no space left, though buffering may delay the error; ten minutes
  // of plant time give more output than a usual stdio buffer holds.
  EXPECT_EQ(SimulatorMain({"--duration", "600"}, full, err), 1);
  std::fclose(full);
  std::fclose(err);
}

}  // namespace
}  // namespace jtx
