#include "measures/measure_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "recorded_run.h"

namespace jtx {
namespace {

using testing::Simulate;

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadBack(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The program on `args` with `input` as its standard input; its output into `out` when given
// (which is not read back).
Ran Measure(const std::vector<std::string>& args, const std::string& input = "",
            std::FILE* out = nullptr) {
  std::FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  std::FILE* err = std::tmpfile();
  Ran ran;
  if (out != nullptr) {
    ran.code = MeasureMain(args, in, out, err);
    std::fclose(out);
  } else {
    out = std::tmpfile();
    ran.code = MeasureMain(args, in, out, err);
    ran.out = ReadBack(out);
  }
  std::fclose(in);
  ran.err = ReadBack(err);
  return ran;
}

std::string File(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/measure-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The step of the README: branch 1 from 20 to 24 at 600 s.
const std::string& StepRun() {
  static const std::string run =
      Simulate({"--duration", "1800", "--sample", "1000", "--targets", "--at", "600000:1=24"});
  return run;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      field += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

// A bad option or value: one line naming it, exit code 2, nothing on standard output.
TEST(MeasureProgram, BadOptionsExitTwoWithOneLine) {
  const std::string file = File("good.csv", StepRun());
  struct Case {
    std::vector<std::string> args;
    std::string_view says;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (try --help)"},
      {{"--format", "xml"}, "--format: 'xml' is not table, csv or json"},
      {{"--format"}, "--format needs a value"},
      {{"--branch", "4"}, "--branch: '4' is not branch 1, 2 or 3"},
      {{"--branch=0"}, "--branch: '0'"},
      {{"--tolerance", "-1"}, "--tolerance: '-1' is not a non-negative number of degrees"},
      {{"--tolerance", "1e3"}, "--tolerance: '1e3'"},
      {{"--tolerance", "."}, "--tolerance: '.'"},
      {{"--decimal-separator", "ab"}, "--decimal-separator: 'ab' is not one character"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--label", "a", "--label", "b", file}, "--label given 2 times for 1 input"},
      {{"--label", "a", "--label", "b"}, "--label given 2 times for 1 input"},
      {{"-", "-"}, "the standard input (-) is given more than once"},
      {{"--format=\x1b[31m"}, "--format: '\\x1b[31m'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran ran = Measure(c.args, StepRun());
    EXPECT_EQ(ran.code, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("jtx-topeni-measure: " + std::string(c.says))) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1);
  }
}

// Input that cannot be measured: one line naming the input and what is wrong, exit code 1, and
// nothing on standard output, also when an input before it was good.
TEST(MeasureProgram, BadInputExitsOneAndWritesNothing) {
  std::string bad_line = StepRun();
  const std::size_t third = bad_line.find('\n', bad_line.find('\n') + 1) + 1;
  bad_line.replace(third, bad_line.find(',', third) - third, "x");
  const std::string good = File("good.csv", StepRun());
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string says;
  };
  const Case cases[] = {
      {{File("plain.csv", Simulate({"--duration", "10"}))},
       "",
       "no target columns (target1..target3), which the measures need: write the run with "
       "jtx-topeni-sim --targets"},
      {{}, Simulate({"--duration", "10", "--format", "jsonl"}), "'standard input': no target"},
      {{File("bad.csv", bad_line)}, "", "bad.csv': line 3: t_ms is 'x', not a time"},
      {{good, File("bad.csv", bad_line)}, "", "bad.csv': line 3: "},
      {{File("empty.csv", "")}, "", "empty.csv': line 1: the input is empty"},
      {{good, "/nonexistent/run.csv"}, "", "cannot read '/nonexistent/run.csv': No such file"},
      {{::testing::TempDir()}, "", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran ran = Measure(c.args, c.input);
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("jtx-topeni-measure: ")) << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
  }
}

// The table, CSV and JSON show the same measures: every line of the CSV is in the JSON at its
// place with its value, and the step's figures are those of the README.
TEST(MeasureProgram, TheFormatsCarryTheSameMeasures) {
  const std::string file = File("step.csv", StepRun());
  const Ran csv = Measure({"--format", "csv", file});
  const Ran json = Measure({"--format=json", file});
  const Ran table = Measure({file});
  ASSERT_EQ(csv.code, 0) << csv.err;
  ASSERT_EQ(json.code, 0) << json.err;
  ASSERT_EQ(table.code, 0) << table.err;

  const nlohmann::json doc = nlohmann::json::parse(json.out);
  const nlohmann::json& run = doc["runs"][0];
  EXPECT_EQ(run["label"], file);
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "run,section,span,measure,value,unit");
  std::size_t count = 0;
  std::vector<std::string> reports;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 6u) << line;
    ++count;
    const std::string& section = f[1];
    const nlohmann::json* place = nullptr;
    if (section == "rows" || section == "pumps") {
      place = &run[section];
    } else {
      const nlohmann::json& branch = run["branches"][section.back() - '1'];
      place = f[2].empty() ? &branch["run"] : &branch["spans"][std::stoul(f[2]) - 1];
      if (!f[2].empty()) {
        EXPECT_EQ((*place)["span"], std::stoul(f[2]));
      }
    }
    if (f[3] == "report") continue;
    ASSERT_TRUE(place->contains(f[3])) << line;
    const nlohmann::json& value = (*place)[f[3]];
    if (f[4].empty()) {
      EXPECT_TRUE(value.is_null() || value == "") << line;
    } else if (value.is_number()) {
      EXPECT_EQ(value.get<double>(), std::stod(f[4])) << line;
    } else if (value.is_boolean()) {
      EXPECT_EQ(value ? "true" : "false", f[4]) << line;
    } else {
      EXPECT_EQ(value, f[4]) << line;
    }
    if (!f[5].empty()) {
      EXPECT_EQ(doc["units"][f[3]], f[5]) << line;
    }
  }
  EXPECT_GT(count, 100u);

  const nlohmann::json& step = run["branches"][0]["spans"][1];
  EXPECT_EQ(step["target"], "24");
  EXPECT_EQ(step["band"], "[24, 25)");
  EXPECT_EQ(step["start"], "below");
  EXPECT_EQ(step["reached"], 46);
  EXPECT_EQ(step["peak_at"], 60);
  EXPECT_NEAR(step["peak"].get<double>(), 25.65, 1e-9);
  EXPECT_NEAR(step["overshoot"].get<double>(), 0.65, 1e-9);
  EXPECT_EQ(step["settled"], 106);
  EXPECT_EQ(step["reports"], nlohmann::json::array());
  for (const char* row : {"  reached the band after [s]   ", "  peak after [s]   ",
                          "  overshoot beyond the band [°C]   "}) {
    EXPECT_NE(table.out.find(row), std::string::npos) << row;
  }
  EXPECT_NE(table.out.find("Branch 1, span 2\n  from, plant time [s]"), std::string::npos);

  // Without the tolerance, the sawtooth never settles and there is no swing to give.
  const nlohmann::json strict =
      nlohmann::json::parse(Measure({"--format", "json", "--tolerance", "0", file})
                                .out)["runs"][0]["branches"][0]["spans"][1];
  EXPECT_EQ(strict["settled"], "never");
  EXPECT_TRUE(strict["swing"].is_null());
  EXPECT_EQ(strict["reached"], 46);
}

// Several runs read side by side, one column each under its label; a span that only one run has
// leaves the other's cell empty; --branch shows one branch and no pumps.
TEST(MeasureProgram, SeveralRunsSideBySide) {
  const std::string a = File("a.csv", StepRun());
  const std::string b = File(
      "b.jsonl", Simulate({"--duration", "1800", "--format", "jsonl", "--targets", "--at",
                           "600000:1=23", "--at", "1200000:1=22,5", "--decimal-separator", ","}));
  const Ran ran =
      Measure({"--decimal-separator", ",", "--label", "first", "--label", "druhý", a, b});
  ASSERT_EQ(ran.code, 0) << ran.err;
  std::istringstream lines(ran.out);
  std::string head;
  std::getline(lines, head);
  EXPECT_TRUE(head.starts_with("Measures (tolerance 0.1 °C)")) << head;
  EXPECT_TRUE(head.ends_with("druhý")) << head;
  EXPECT_LT(head.find("  first  "), head.find("  druhý")) << head;
  EXPECT_EQ(ran.out.find(" \n"), std::string::npos);  // no blanks at the ends of lines
  // Each run's target of a span in its own column; the first run has no third span.
  std::string line;
  std::string section;
  std::size_t checked = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("  ")) {
      section = line;
      continue;
    }
    if (!line.starts_with("  target ")) continue;
    if (section == "Branch 1, span 2") {
      EXPECT_TRUE(line.ends_with("'23'")) << line;
      EXPECT_LT(line.find("'24'"), line.find("'23'")) << line;
      ++checked;
    } else if (section == "Branch 1, span 3") {
      EXPECT_EQ(line.find_first_not_of(' ', std::string("  target").size()),
                line.size() - std::string("'22,5'").size())
          << line;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2u);

  const Ran one = Measure({"--branch", "2", "--format", "csv", a});
  ASSERT_EQ(one.code, 0);
  EXPECT_EQ(one.out.find(",branch1,"), std::string::npos);
  EXPECT_EQ(one.out.find(",pumps,"), std::string::npos);
  EXPECT_NE(one.out.find(",branch2,1,target,20,"), std::string::npos);
}

// Target texts are read with the decimal separator asked for; standard input is read without a
// file, or for -.
TEST(MeasureProgram, ReadsTargetsWithTheSeparatorAndStandardInput) {
  const std::string run = Simulate({"--duration", "60", "--sample", "1000", "--targets", "--target",
                                    "1=24,5", "--decimal-separator", ","});
  const Ran comma = Measure({"--decimal-separator", ",", "--format", "csv", "-"}, run);
  ASSERT_EQ(comma.code, 0) << comma.err;
  EXPECT_NE(comma.out.find("standard input,branch1,1,band,25,°C"), std::string::npos);
  const Ran point = Measure({"--decimal-separator=.", "--format", "csv"}, run);
  ASSERT_EQ(point.code, 0) << point.err;
  EXPECT_NE(point.out.find("standard input,branch1,1,band,,°C"), std::string::npos);
  EXPECT_NE(point.out.find("standard input,branch1,,no_target,60,s"), std::string::npos);
}

// Where the rows carry the faults columns (the simulator's --faults), each span names what was
// active in it, in CSV and in JSON lines alike; a faults column that holds no faults is refused
// with its line.
TEST(MeasureProgram, TheFaultsColumnsNameWhatWasActive) {
  const std::string lesson = File("lesson.toml", R"([[events]]
at = 10000
branch = 2
heat_load = -0.05

[[events]]
at = 20000
pump = 2
pump_fails = "on"
)");
  const std::vector<std::string> run = {"--lesson", lesson,      "--duration", "40",
                                        "--sample", "1000",      "--targets",  "--faults",
                                        "--at",     "10000:2=23"};
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--format", format});
    const Ran ran = Measure({"--format", "csv", "--label", "r"}, Simulate(args));
    ASSERT_EQ(ran.code, 0) << ran.err;
    for (const char* line : {"r,branch2,1,faults,,\n", "r,branch2,2,faults,heat_load=-0.05,\n",
                             "r,branch2,,faults,heat_load=-0.05,\n", "r,branch1,,faults,,\n",
                             "r,pumps,,faults,pump_fails=2,\n"}) {
      EXPECT_NE(ran.out.find(line), std::string::npos) << line;
    }
  }

  std::string bad = Simulate(run);
  const std::size_t at = bad.find("heat_load=-0.05");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, std::string("heat_load=-0.05").size(), "heat_load=cold");
  const auto line = std::to_string(std::count(bad.begin(), bad.begin() + at, '\n') + 1);
  const Ran refused = Measure({File("bad-faults.csv", bad)});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("bad-faults.csv': line " + line + ": faults2 holds "),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

// A report that cannot be written: exit code 1 and the reason.
TEST(MeasureProgram, AFailedWriteExitsOne) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const Ran ran = Measure({}, StepRun(), full);
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.err, "jtx-topeni-measure: could not write the output: No space left on device\n");
}

}  // namespace
}  // namespace jtx
