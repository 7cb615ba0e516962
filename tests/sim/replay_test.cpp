#include "sim/replay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "lesson/lesson.h"
#include "sim/realtime.h"
#include "sim/simulator.h"

namespace jtx {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "replay_" + name;
}

SimOptions Parse(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseSimOptions(args);
  EXPECT_TRUE(parsed.options) << parsed.error;
  return parsed.options.value_or(SimOptions{});
}

// Runs the real-time simulator with `args` and a journal at `journal`; its rows.
std::string RunRealtimeWithJournal(std::vector<std::string> args, const std::string& journal) {
  const std::string rows_path = journal + ".rows";
  args.insert(args.end(), {"--realtime", "--journal", journal});
  const SimOptions options = Parse(args);
  const int fd = open(rows_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(RunRealtime(options, options.separator.value_or(U'.'), fd, stderr), 0);
  close(fd);
  return Slurp(rows_path);
}

struct Replayed {
  std::string rows;
  std::string failure;
};

Replayed Replay(const std::string& journal, std::vector<std::string> args = {}) {
  args.insert(args.end(), {"--replay", journal});
  const SimOptions options = Parse(args);
  Replayed out;
  EXPECT_TRUE(RunReplay(
      options,
      [&](std::string_view chunk) {
        out.rows += chunk;
        return true;
      },
      out.failure));
  return out;
}

// The first line where two outputs differ, 0 when they are the same.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  const auto x = Lines(a);
  const auto y = Lines(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    if (i >= x.size() || i >= y.size() || x[i] != y[i]) return i + 1;
  }
  return 0;
}

std::string LessonFile(const char* name) {
  return std::string(JTX_LESSONS) + "/" + name;
}

// The real-time runs come when the wall clock lets them, late ones dropped; the replay makes the
// same runs with what came between them, and so prints the very rows.
TEST(Replay, PrintsTheRowsOfTheRealTimeRunThatWroteTheJournal) {
  const std::vector<std::string> changes = {
      "--at",         "5000:1=25",           "--at", "20000:2=abc", "--at",
      "40000:2=22,5", "--decimal-separator", ","};
  const struct {
    const char* name;
    std::vector<std::string> run;
    std::vector<std::string> output;  // the same for the run and its replay
  } cases[] = {
      {"each_run", {"--speed", "1000", "--duration", "120"}, {}},
      {"sampled", {"--speed", "1000", "--duration", "120"}, {"--sample", "1000"}},
      {"every_ms", {"--speed", "200", "--duration", "30"}, {"--sample", "1", "--targets"}},
      {"jsonl", {"--speed", "50", "--duration", "10"}, {"--format", "jsonl", "--targets"}},
      {"noisy_lesson",
       {"--speed", "1000", "--duration", "3200", "--lesson", LessonFile("ujizdejici-cidlo.toml")},
       {"--faults", "--targets", "--sample", "100"}},
      {"stuck_valve",
       {"--speed", "1000", "--duration", "1500", "--lesson", LessonFile("zaseknuty-ventil.toml")},
       {"--faults"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.run;
    args.insert(args.end(), changes.begin(), changes.end());
    args.insert(args.end(), c.output.begin(), c.output.end());
    const std::string journal = Temp(std::string(c.name) + ".jsonl");
    const std::string rows = RunRealtimeWithJournal(args, journal);
    ASSERT_GT(Lines(rows).size(), 10u);
    const Replayed replayed = Replay(journal, c.output);
    EXPECT_EQ(replayed.failure, "");
    const std::size_t line = FirstDifference(rows, replayed.rows);
    if (line != 0) {
      const auto x = Lines(rows);
      const auto y = Lines(replayed.rows);
      ADD_FAILURE() << "line " << line << " of " << x.size() << " / " << y.size() << ":\n"
                    << (line <= x.size() ? x[line - 1] : "(none)") << "\n"
                    << (line <= y.size() ? y[line - 1] : "(none)");
    }
  }
}

// One event altered in a journal: its replay tells the record apart, from that event on.
TEST(Replay, AJournalAlteredByOneEventReplaysToOtherRows) {
  const std::string journal = Temp("original.jsonl");
  const std::string rows = RunRealtimeWithJournal(
      {"--speed", "100", "--duration", "30", "--at", "10000:1=26", "--targets"}, journal);
  const std::vector<std::string> lines = Lines(Slurp(journal));
  ASSERT_GT(lines.size(), 60u);
  // A run of branch 1's controller in the middle, and the target change.
  std::size_t run = 0;
  std::size_t target = 0;
  for (std::size_t i = lines.size() / 2; i < lines.size() && run == 0; ++i) {
    if (lines[i].find("\"Timer1\"") != std::string::npos) run = i;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find("\"target\"") != std::string::npos) target = i;
  }
  ASSERT_NE(run, 0u);
  ASSERT_NE(target, 0u);

  const auto with = [&](std::size_t at, std::vector<std::string> instead) {
    std::vector<std::string> altered(lines.begin(), lines.begin() + static_cast<long>(at));
    altered.insert(altered.end(), instead.begin(), instead.end());
    altered.insert(altered.end(), lines.begin() + static_cast<long>(at) + 1, lines.end());
    std::string text;
    for (const auto& line : altered) text += line + "\n";
    return text;
  };
  std::string changed_text = lines[target];
  changed_text.replace(changed_text.find("\"26\""), 4, "\"27\"");
  const struct {
    const char* name;
    std::string journal;
  } cases[] = {
      {"run_removed", with(run, {})},
      {"run_added", with(run, {lines[run], lines[run]})},
      {"text_changed", with(target, {changed_text})},
  };
  const std::vector<std::string> record = Lines(rows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp(std::string(c.name) + ".jsonl");
    std::ofstream(path, std::ios::binary) << c.journal;
    const Replayed replayed = Replay(path, {"--targets"});
    EXPECT_EQ(replayed.failure, "");
    const std::size_t line = FirstDifference(rows, replayed.rows);
    ASSERT_NE(line, 0u);
    // Nothing before the altered event differs: each row is of the runs up to it.
    const std::size_t altered_line = std::string(c.name) == "text_changed" ? target : run;
    const std::string altered_t =
        lines[altered_line].substr(lines[altered_line].find("\"t\":") + 4);
    const std::uint64_t t = std::stoull(altered_t);
    ASSERT_LE(line, record.size() + 1);
    if (line <= record.size()) {
      EXPECT_GE(std::stoull(record[line - 1]), t) << record[line - 1];
    }
  }
}

TEST(Replay, UntilStopsAtThatPlantTime) {
  const std::string journal = Temp("until.jsonl");
  RunRealtimeWithJournal({"--speed", "1000", "--duration", "60"}, journal);
  const auto whole = Lines(Replay(journal).rows);
  // A moment on a sample's boundary amid the runs the journal has: on a busy machine the
  // real-time run may have dropped runs late and early alike.
  ASSERT_GT(whole.size(), 10u);
  const std::uint64_t until_ms = (std::stoull(whole[whole.size() / 2]) / 500 + 1) * 500;
  const std::string until_s =
      std::to_string(until_ms / 1000) + "." + std::to_string(until_ms % 1000 / 100);
  const auto until = Lines(Replay(journal, {"--until", until_s}).rows);
  ASSERT_LT(until.size(), whole.size());
  ASSERT_GT(until.size(), 1u);
  EXPECT_TRUE(std::equal(until.begin(), until.end(), whole.begin()));
  EXPECT_LE(std::stoull(until.back()), until_ms);
  EXPECT_GT(std::stoull(whole[until.size()]), until_ms);
  // Samples go up to the time itself, not to the last run before it.
  const auto sampled = Lines(Replay(journal, {"--until", until_s, "--sample", "500"}).rows);
  EXPECT_EQ(sampled.back().substr(0, sampled.back().find(",sample,")), std::to_string(until_ms));
  EXPECT_EQ(sampled.size(), 1u + until_ms / 500 + 1);
  // Past the journal's end nothing is made up.
  const auto beyond = Lines(Replay(journal, {"--until", "100", "--sample", "500"}).rows);
  EXPECT_EQ(beyond.back().substr(0, 13), "60000,sample,");
}

TEST(Replay, ABadJournalIsNamedWithItsLineAndTheRowsBeforeItStand) {
  const std::string path = Temp("bad.jsonl");
  std::ofstream(path, std::ios::binary)
      << JournalLine(JournalHeader{}) << "{\"t\":500,\"run\":\"Timer1\"}\n"
      << "{\"t\":400,\"run\":\"Timer2\"}\n";
  const Replayed replayed = Replay(path);
  EXPECT_EQ(replayed.failure, "'" + path + "': line 3: t 400 comes before the event above's 500");
  EXPECT_EQ(Lines(replayed.rows).size(), 2u);  // the header and the run of line 2

  const Replayed missing = Replay(Temp("missing.jsonl"));
  EXPECT_EQ(missing.failure,
            "cannot read the journal '" + Temp("missing.jsonl") + "': No such file or directory");
  EXPECT_EQ(missing.rows, "");
}

// A session turned into a lesson: its start, its target changes and its faults at their times.
TEST(Replay, LessonOutTurnsTheSessionIntoALesson) {
  const std::string journal = Temp("session.jsonl");
  RunRealtimeWithJournal(
      {"--speed", "1000", "--duration", "1500", "--lesson", LessonFile("zaseknuty-ventil.toml"),
       "--target", "3=19", "--at", "1300000:1=24"},
      journal);
  const std::string lesson_path = Temp("session.toml");
  SimOptions options = Parse({"--replay", journal, "--lesson-out", lesson_path});
  std::string failure;
  ASSERT_TRUE(WriteLessonOfJournal(options, failure)) << failure;

  const ReadLessonResult read = ReadLessonFile(lesson_path);
  ASSERT_TRUE(read.lesson) << read.error;
  const Lesson& lesson = *read.lesson;
  EXPECT_EQ(lesson.targets[2], std::optional<std::string>("19"));
  EXPECT_EQ(lesson.separator, std::optional<DecimalSeparator>(U','));
  EXPECT_EQ(lesson.duration_ms, std::optional<std::uint64_t>(1500000));
  // The journal holds each change at the real-time run's millisecond, a little after its time.
  ASSERT_EQ(lesson.events.size(), 3u);
  EXPECT_NEAR(static_cast<double>(lesson.events[0].at_ms), 1000000, 200);
  EXPECT_FALSE(lesson.events[0].is_target);
  EXPECT_EQ(lesson.events[0].fault, (FaultSwitch{FaultKind::kValveStuck, 1, true, 0}));
  EXPECT_NEAR(static_cast<double>(lesson.events[1].at_ms), 1200000, 200);
  EXPECT_TRUE(lesson.events[1].is_target);
  EXPECT_EQ(lesson.events[1].branch, 1u);
  EXPECT_EQ(lesson.events[1].text, "23");
  EXPECT_NEAR(static_cast<double>(lesson.events[2].at_ms), 1300000, 200);
  EXPECT_EQ(lesson.events[2].branch, 0u);
  EXPECT_EQ(lesson.events[2].text, "24");

  // The lesson runs on the virtual clock.
  const ParsedOptions run = ParseSimOptions({"--lesson", lesson_path, "--sample", "60000"});
  ASSERT_TRUE(run.options) << run.error;
  std::string rows;
  EXPECT_TRUE(RunSimulation(*run.options, run.options->separator.value_or(U'.'),
                            [&](std::string_view chunk) {
                              rows += chunk;
                              return true;
                            }));
  EXPECT_EQ(Lines(rows).size(), 1u + 26u);
}

}  // namespace
}  // namespace jtx
