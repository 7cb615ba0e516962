#include "sim/controller.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace jtx {
namespace {

struct Outcome {
  std::string rows;
  std::string failure;
};

Outcome Simulate(std::vector<std::string> args) {
  const ParsedOptions parsed = ParseSimOptions(args);
  EXPECT_TRUE(parsed.options) << parsed.error;
  Outcome outcome;
  if (!parsed.options) return outcome;
  EXPECT_TRUE(RunSimulation(
      *parsed.options, U'.',
      [&](std::string_view chunk) {
        outcome.rows += chunk;
        return true;
      },
      nullptr, &outcome.failure));
  return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the output ends with a whole row";
  return lines;
}

// A controller that answers every question with the same opening, and says what it was asked.
constexpr const char* kSteady =
    "while read line; do echo \"$line\" >>\"$ASKED\"; echo '{\"opening\": 60}'; done";

TEST(Lockstep, TheControllerDrivesItsBranchesAndTheRunIsTheSameTwice) {
  const std::string asked = ::testing::TempDir() + "/asked";
  std::remove(asked.c_str());
  setenv("ASKED", asked.c_str(), 1);
  const std::vector<std::string> args = {"--controller", kSteady, "--external", "1,3",
                                         "--duration",   "3",     "--target",   "1=21,5"};
  const Outcome once = Simulate(args);
  EXPECT_EQ(once.failure, "");
  const auto rows = Lines(once.rows);
  // Timer1 at 500 ms: its valve is set at once; branch 2 keeps its own controller.
  ASSERT_GT(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, 17), "500,Timer1,60,0,0");
  EXPECT_EQ(rows[3].substr(0, 18), "700,Timer3,60,0,60");
  // Each question as the README has it; the target text as it stands, not read as a number
  // with the separator "."; the period the branch's own (the controller's timer runs on).
  std::FILE* file = std::fopen(asked.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  std::fclose(file);
  EXPECT_EQ(
      std::string(line),
      "{\"t_ms\":500,\"branch\":1,\"temperature\":20,\"target\":\"21,5\",\"target_value\":null,"
      "\"opening\":0,\"period\":500}\n");
  EXPECT_EQ(Simulate(args).rows, once.rows) << "however fast the controller is, the same rows";
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find("not a valid"), std::string::npos)
        << "no report of the target '21,5' of a branch driven from outside: " << row;
  }
}

// Whatever goes wrong ends the run at the run it went wrong in, with one line naming the run, the
// answer and what is wrong; the rows before it stand, complete.
TEST(Lockstep, AFailingControllerEndsTheRunWithWhatWentWrong) {
  struct Case {
    const char* command;
    const char* failure;
  };
  const Case cases[] = {
      {"exit 3", "at 600 ms, branch 2: the controller ended with exit code 3 before it answered"},
      {"read line; echo garbage", "at 600 ms, branch 2: the answer 'garbage' is not a JSON object"},
      {"read line; echo '{\"opening\": 101}'",
       "at 600 ms, branch 2: the answer '{\"opening\": 101}': the opening is not a whole number "
       "0..100"},
      {"read line; echo '{\"opening\": 12.5}'",
       "at 600 ms, branch 2: the answer '{\"opening\": 12.5}': the opening is not a whole number "
       "0..100"},
      {"read line; echo '{\"opening\": 10, \"period\": 50}'",
       "at 600 ms, branch 2: the answer '{\"opening\": 10, \"period\": 50}': the period is not a "
       "whole number of ms 100..60000"},
      {"read line; echo '{\"opening\": 10, \"gain\": 2}'",
       "at 600 ms, branch 2: the answer '{\"opening\": 10, \"gain\": 2}' has the unknown key "
       "'gain'"},
      {"read line; echo '{}'", "at 600 ms, branch 2: the answer '{}' has no opening"},
      {"read line; sleep 5", "at 600 ms, branch 2: the controller did not answer within 0.2 s"},
      {"read a; echo '{\"opening\": 1}'; read b; printf '{\"opening\"'; exit 0",
       "at 1200 ms, branch 2: the answer '{\"opening\"' has no line end, the controller ended "
       "with exit code 0 before it answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Branch 2 is the only one driven: its first run at 600 ms comes after Timer1's.
    const Outcome outcome = Simulate({"--controller", c.command, "--external", "2", "--duration",
                                      "5", "--controller-timeout", "0.2", "--at", "1:2=x"});
    EXPECT_EQ(outcome.failure, c.failure);
    const auto rows = Lines(outcome.rows);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 10), "500,Timer1") << "the run before stands";
    EXPECT_EQ(rows.back().find("Timer2"), std::string::npos)
        << "the failed run has no row: " << rows.back();
  }
}

TEST(Lockstep, OptionsNeedEachOther) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--controller", "cat"},
           {"--external", "1"},
           {"--controller", "cat", "--external", "4"},
           {"--controller", "cat", "--external", "1,"},
           {"--controller", "cat", "--external", "1", "--realtime"},
           {"--controller", "", "--external", "1"}}) {
    EXPECT_FALSE(ParseSimOptions(args).options.has_value()) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace jtx

namespace jtx {
namespace {

// The PI of docs/examples, in lockstep, brings branch 1 from 20 to 23 degC and holds it there,
// while branch 2's own controller keeps its band [23, 24).
TEST(LockstepExample, ThePiBringsItsBranchToItsTargetAndHoldsIt) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string command =
      std::string("/usr/bin/python3 ") + JTX_EXAMPLES + "/pi_lockstep.py --kp 20 --ki 0.5";
  const Outcome outcome = Simulate({"--controller", command, "--external", "1", "--target", "1=23",
                                    "--target", "2=23", "--duration", "3600", "--sample", "1000"});
  ASSERT_EQ(outcome.failure, "");
  const auto lines = Lines(outcome.rows);
  ASSERT_EQ(lines.size(), 3602u);
  int reached_at = -1;
  for (std::size_t s = 0; s <= 3600; ++s) {
    const std::string& row = lines[s + 1];
    // t_ms,task,opening1..3,offset1: the temperature is 20 + offset1.
    std::size_t at = 0;
    for (int comma = 0; comma < 5; ++comma) at = row.find(',', at) + 1;
    const double temperature = 20 + std::stod(row.substr(at, row.find(',', at) - at));
    if (reached_at < 0 && temperature >= 22.9) reached_at = static_cast<int>(s);
    if (s >= 600) {
      EXPECT_NEAR(temperature, 23, 0.1) << "at " << s << " s";
    }
  }
  EXPECT_GT(reached_at, 0);
  EXPECT_LT(reached_at, 300) << "within five minutes";
}

}  // namespace
}  // namespace jtx
