/*
 * Checks how a lesson is read from TOML text, written back as text, and refused with the place and
 * the reason. Reading turns plant times into milliseconds and the branches and pumps, counted from
 * 1 in the text, into indices from 0. The round trips feed the output of WriteLesson to ReadLesson
 * and compare whole lessons, so a field lost on either side shows up. The refusals are held
 * against the beginning of the message, which carries file, line and column.
 */
#include "lesson/lesson.h"

#include <gtest/gtest.h>

#include <string>

namespace jtx {
namespace {

// Uses several notations of time: minutes and seconds, hours, a fraction of a second and plain
// milliseconds. Events stand in time order because the reader refuses one that goes back; the last
// two share a time, which is allowed.
constexpr const char* kLesson = R"(# A cold snap on branch 1
title = "Studená fronta"
description = """
Větev 1 ochladí venkovní vzduch."""
duration = "1:00:00"
seed = 42
decimal_separator = ","

[targets]
1 = "22"
3 = "19,5"

[[events]]
at = "10:00"
branch = 1
heat_load = -0.05

[[events]]
at = 900000          # whole milliseconds
branch = 2
target = "23,5"

[[events]]
at = "15:00.250"
pump = 2
pump_fails = "on"

[[events]]
at = "1:00:00"
branch = 1
heat_load = "off"

[[events]]
at = "1:00:00"
converter_fault = "on"
)";

TEST(Lesson, ReadsEverythingALessonCanSay) {
  const ReadLessonResult read = ReadLesson(kLesson, "cold.toml");
  ASSERT_TRUE(read.lesson) << read.error;
  const Lesson& lesson = *read.lesson;
  EXPECT_EQ(lesson.title, "Studená fronta");
  EXPECT_EQ(lesson.description, "Větev 1 ochladí venkovní vzduch.");
  EXPECT_EQ(lesson.duration_ms, 3600000u);
  EXPECT_EQ(lesson.seed, 42u);
  EXPECT_EQ(lesson.separator, U',');
  EXPECT_EQ(lesson.targets[0], "22");
  // A branch the lesson does not mention has no value at all, which is different from an empty
  // target.
  EXPECT_FALSE(lesson.targets[1].has_value());
  EXPECT_EQ(lesson.targets[2], "19,5");
  ASSERT_EQ(lesson.events.size(), 5u);
  // 10 minutes are 10 * 60 * 1000 = 600000 ms. The fields are the time, whether it is a target,
  // the branch of a target, its text, and the fault. A fault event keeps its place inside the
  // fault and leaves the target's fields empty.
  EXPECT_EQ(lesson.events[0],
            (LessonEvent{600000, false, 0, "", {FaultKind::kHeatLoad, 0, true, -0.05}}));
  EXPECT_EQ(lesson.events[1], (LessonEvent{900000, true, 1, "23,5", {}}));
  // 15 minutes and 250 ms make 900250, and pump 2 becomes index 1.
  EXPECT_EQ(lesson.events[2],
            (LessonEvent{900250, false, 0, "", {FaultKind::kPumpFails, 1, true, 0}}));
  // "off" keeps the kind and the branch, with on false and the magnitude 0.
  EXPECT_EQ(lesson.events[3],
            (LessonEvent{3600000, false, 0, "", {FaultKind::kHeatLoad, 0, false, 0}}));
  EXPECT_EQ(lesson.events[4],
            (LessonEvent{3600000, false, 0, "", {FaultKind::kConverterFault, 0, true, 0}}));
  EXPECT_TRUE(lesson.HasFaults());
}

TEST(Lesson, WrittenReadsBackAsTheSameLesson) {
  const ReadLessonResult read = ReadLesson(kLesson, "cold.toml");
  ASSERT_TRUE(read.lesson) << read.error;
  Lesson lesson = *read.lesson;
  // Added events must not come before the last one, at 3600000 ms, or the written lesson would be
  // refused when read again.
  lesson.events.push_back({3600001, true, 2, "say \"hi\"\n\\ ütf", {}});
  lesson.events.push_back({7200000, false, 0, "", {FaultKind::kSensorNoise, 2, true, 0.1}});
  lesson.events.push_back({7200000, false, 0, "", {FaultKind::kValveSlow, 1, true, 3}});
  // A third has no finite decimal form, so the lessons are equal only if enough digits are written
  // to give the same double back.
  lesson.events.push_back({7200000, false, 0, "", {FaultKind::kSensorBias, 0, true, -1.0 / 3}});
  const std::string written = WriteLesson(lesson);
  const ReadLessonResult again = ReadLesson(written, "again.toml");
  ASSERT_TRUE(again.lesson) << again.error << "\n" << written;
  EXPECT_EQ(*again.lesson, lesson) << written;
  EXPECT_EQ(WriteLesson(Lesson{}), "\n");

  // Texts that a quoting of TOML could end early or trim: apostrophes and quotes, by ones and
  // threes, and a newline first.
  for (const char* text :
       {"drž'''í", "a '''\nb", "\"\"\" a\nb", "'\"'\"''''", "\\'''\\", "\n\"[a'''b", "\n\nx\n"}) {
    // The same text goes into the title, the description and a target, so each place that quotes
    // text meets it. TOML drops a line break right after the opening of a multi-line string, which
    // is what the texts starting with one try out.
    Lesson quoted;
    quoted.title = text;
    quoted.description = text;
    quoted.events.push_back({1000, true, 0, text, {}});
    const std::string text_written = WriteLesson(quoted);
    const ReadLessonResult read_back = ReadLesson(text_written, "quoted.toml");
    ASSERT_TRUE(read_back.lesson) << read_back.error << "\n" << text_written;
    EXPECT_EQ(*read_back.lesson, quoted) << text_written;
  }
}

TEST(Lesson, Times) {
  struct Case {
    const char* text;
    // Empty where the text must be refused.
    std::optional<std::uint64_t> ms;
  };
  // Digits alone are milliseconds. With colons, the last part is seconds, two digits below 60,
  // with one to three decimals: 1:02:03.4 is 3600000 + 120000 + 3000 + 400 = 3723400. Minutes may
  // pass 59 only when no hours stand before them, so 90:00 is good and 1:60:00 is not.
  const Case cases[] = {
      {"0", 0},
      {"1500", 1500},
      {"0:01", 1000},
      {"10:00", 600000},
      {"90:00", 5400000},
      {"1:00:00", 3600000},
      {"1:02:03.4", 3723400},
      {"0:00.007", 7},
      {"1:60", {}},
      {"1:2", {}},
      {"1:00:60", {}},
      {"1:60:00", {}},
      {"", {}},
      {":", {}},
      {"1:00.1234", {}},
      {"-1:00", {}},
      {"1::00", {}},
      {"1:00:00:00", {}},
      {"1e3", {}},
      {"0:00.", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLessonTime(c.text), c.ms) << c.text;
  // Whatever is written must be readable. The largest value is 25 hours, 1 minute, 1 second and 1
  // ms, so hours run on past a day.
  for (const std::uint64_t ms : {0ull, 999ull, 59000ull, 3599999ull, 3600000ull, 90061001ull}) {
    EXPECT_EQ(ParseLessonTime(LessonTime(ms)), ms) << LessonTime(ms);
  }
  EXPECT_EQ(LessonTime(3723400), "1:02:03.400");
}

// Whatever is wrong is named with the file, the line and the column where it is.
TEST(Lesson, RefusesWhatItCannotDoWithWhereAndWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines and columns count from 1. A wrong value is reported where the value starts, an unknown
  // key where the key starts, and something missing from an event at its [[events]] line, as there
  // is no better place to point to.
  const Case cases[] = {
      {"titel = \"x\"\n",
       "f.toml:1:1: unknown key 'titel' (known: title, description, duration, "
       "seed, decimal_separator, targets, events)"},
      {"title = 3\n", "f.toml:1:9: not a text in quotes"},
      {"duration = \"1 hour\"\n",
       "f.toml:1:12: duration is not a plant time (whole ms, \"m:ss\" or \"h:mm:ss\")"},
      {"seed = -1\n", "f.toml:1:8: seed is not a whole number from 0"},
      {"decimal_separator = \",,\"\n", "f.toml:1:21: decimal_separator ',,' is not one character"},
      {"[targets]\n4 = \"20\"\n", "f.toml:2:1: targets: '4' is not branch 1, 2 or 3"},
      {"[targets]\n1 = 20\n", "f.toml:2:5: not a text in quotes"},
      {"[[events]]\nat = 5\nbranch = 1\nvalve_sticky = \"on\"\n",
       "f.toml:4:1: unknown key 'valve_sticky' in an event (known: at, branch, pump, target, "
       "heat_load, sensor_bias, sensor_noise, sensor_frozen, valve_stuck, valve_slow, pump_fails, "
       "converter_fault)"},
      {"[[events]]\nbranch = 1\ntarget = \"20\"\n",
       "f.toml:1:1: an event without \"at\", its plant time"},
      {"[[events]]\nat = 5\nbranch = 1\n",
       "f.toml:1:1: an event that does nothing: give target or a fault or disturbance"},
      {"[[events]]\nat = 5\nbranch = 1\ntarget = \"20\"\nvalve_stuck = \"on\"\n",
       "f.toml:5:1: an event does one thing: target and valve_stuck"},
      {"[[events]]\nat = 5\nbranch = 4\ntarget = \"20\"\n", "f.toml:3:10: branch is not 1, 2 or 3"},
      {"[[events]]\nat = 5\ntarget = \"20\"\n", "f.toml:1:1: a target event without its branch"},
      {"[[events]]\nat = 5\nbranch = 1\nheat_load = 5\n",
       "f.toml:4:13: heat_load 5 is out of its range -1..1 °C/s"},
      {"[[events]]\nat = 5\nbranch = 1\nvalve_slow = 2.5\n",
       "f.toml:4:14: valve_slow 2.5 is out of its range 1..10 % (whole %)"},
      {"[[events]]\nat = 5\nbranch = 1\nheat_load = \"on\"\n",
       "f.toml:4:13: heat_load is its magnitude in °C/s, or \"off\""},
      {"[[events]]\nat = 5\nbranch = 1\nvalve_stuck = 1\n",
       "f.toml:4:15: valve_stuck is \"on\" or \"off\""},
      {"[[events]]\nat = 5\npump = 1\npump_fails = \"on\"\n",
       "f.toml:3:8: pump 1 cannot fail to start: it has a converter"},
      {"[[events]]\nat = 5\nbranch = 2\npump_fails = \"on\"\n",
       "f.toml:3:10: pump_fails is a pump's, not a branch's"},
      {"[[events]]\nat = 5\npump = 3\nconverter_fault = \"on\"\n",
       "f.toml:3:8: only pump 1 runs on a converter"},
      {"[[events]]\nat = \"1:00\"\nbranch = 1\ntarget = \"20\"\n\n"
       "[[events]]\nat = \"0:30\"\nbranch = 1\ntarget = \"21\"\n",
       "f.toml:7:6: this event's time 0:30 goes back behind the one before it (1:00)"},
      {"title = \"unclosed\n", "f.toml:1:"},
      {"events = 5\n", "f.toml:1:10: events is not a list of [[events]]"},
  };
  for (const Case& c : cases) {
    const ReadLessonResult read = ReadLesson(c.text, "f.toml");
    EXPECT_FALSE(read.lesson) << c.text;
    // Comparing only the start lets the unclosed text pin its file and line while leaving the rest
    // of the message open.
    EXPECT_TRUE(read.error.starts_with(c.error)) << c.text << "\n  got: " << read.error;
  }
}

TEST(Lesson, AFileThatCannotBeReadOrIsTooLong) {
  EXPECT_EQ(ReadLessonFile("/nonexistent/lesson.toml").error,
            "/nonexistent/lesson.toml: cannot be read");
  // One byte over the limit of 1048576. The text is a single long TOML comment, so nothing but its
  // length can be the reason for the refusal.
  EXPECT_EQ(ReadLesson(std::string((1 << 20) + 1, '#'), "big.toml").error,
            "big.toml: longer than a lesson can be (1 MiB)");
}

}  // namespace
}  // namespace jtx
