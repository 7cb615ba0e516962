/*
 * Checks the journal in both directions: the lines JournalLine and JournalWriter produce, and what
 * ReadJournal takes or refuses. The reader tests put event lines behind a header line and read the
 * text from memory, while the writer tests go through real files, devices and a pipe. The
 * recording test joins a plant, a recording and a writer, then reads the file back to see what was
 * heard and in which order. Times in a journal may repeat but not fall, so the events of a good
 * journal are built in time order. The last test changes the time zone of the whole process and
 * puts it back at its end.
 */
#include "journal/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace jtx {
namespace {

// Leaves the kind at its default, which is the one that stands for a run. Tasks count from 0 here
// and from 1 in the text, so task 3 is written as "Timer4".
JournalEvent RunAt(std::uint64_t t, std::size_t task) {
  JournalEvent e;
  e.t_ms = t;
  e.task = task;
  return e;
}

// Sets only what the kinds share; the caller adds the field its kind needs, such as text, fault or
// opening, before the event is used. The index counts from 0, so index 2 is branch 3 in the text.
JournalEvent Of(std::uint64_t t, JournalEvent::Kind kind, std::size_t index = 0,
                std::string source = "") {
  JournalEvent e;
  e.t_ms = t;
  e.kind = kind;
  e.index = index;
  e.source = std::move(source);
  return e;
}

struct Read {
  JournalReadResult result;
  std::vector<JournalHeader> headers;
  std::vector<JournalEvent> events;
};

// Keeps what was handed over before a failure: when a line is refused, the events of the lines
// above it are still in the result, which the test of a cut journal relies on.
Read ReadText(std::string_view text) {
  Read read;
  read.result = ReadJournal(
      text, [&](const JournalHeader& h) { read.headers.push_back(h); },
      [&](const JournalEvent& e) {
        read.events.push_back(e);
        // True asks for the next event, so the text is read to its end or to its first bad line.
        return true;
      });
  return read;
}

std::string HeaderLine() {
  return JournalLine(JournalHeader{});
}

TEST(JournalLines, EveryKindOfEventReadsBackAsItWasWritten) {
  JournalHeader header;
  header.program = "jtx-topeni 0.1.0";
  // A separator outside ASCII, two bytes in UTF-8, shows that the field travels as a character and
  // not as a single byte.
  header.separator = U'\u066B';
  header.started = "2027-01-01T18:04:05.123+01:00";
  // One target with a decimal comma, one empty, and one with quotes, a backslash and an accented
  // letter, which JSON has to escape or carry as UTF-8.
  header.targets = {"21,5", "", "abc \"q\" \\ \u00e9"};
  // The largest 64-bit value. A reader that went through a double would round it to 2^64 and lose
  // the seed.
  header.seed = 18446744073709551615u;
  header.faulty = true;
  header.outside = true;
  header.duration_ms = 3600000;

  std::vector<JournalEvent> events;
  events.push_back(RunAt(500, 0));
  // Two events may share a time. Tasks 0 and 4 are the ends of the range, Timer1 and Timer5; the
  // reader refuses Timer0 and Timer6.
  events.push_back(RunAt(500, 4));
  JournalEvent target = Of(500, JournalEvent::Kind::kTarget, 2, "modbus 127.0.0.1:50210");
  // The line break, the tab and the control character must leave the writer escaped: a raw line
  // break would split the event over two lines.
  target.text = "\u017elut\u00fd\n\t\x01";
  events.push_back(target);
  JournalEvent fault = Of(600, JournalEvent::Kind::kFault, 1, "lesson");
  // The fault holds its kind, its index from 0, whether it is on, and its magnitude.
  fault.fault = {FaultKind::kHeatLoad, 1, true, -0.015};
  events.push_back(fault);
  JournalEvent pump = Of(600, JournalEvent::Kind::kFault, 2, "modbus 127.0.0.1:1");
  pump.fault = {FaultKind::kPumpFails, 2, false, 0};
  events.push_back(pump);
  JournalEvent magnitude = Of(700, JournalEvent::Kind::kMagnitude, 0, "modbus [::1]:2");
  // For a change of magnitude the fault only says which fault and where. The new value goes into
  // the event's own magnitude, and the comparison below expects the fault's on and magnitude to
  // come back as false and 0.
  magnitude.fault = {FaultKind::kSensorNoise, 0, false, 0};
  magnitude.magnitude = 0.1;  // not exact in binary: must come back the same double
  events.push_back(magnitude);
  JournalEvent outside = Of(700, JournalEvent::Kind::kOutside, 2, "watchdog");
  outside.on = true;
  events.push_back(outside);
  JournalEvent opening = Of(701, JournalEvent::Kind::kOpening, 2, "modbus 127.0.0.1:3");
  opening.opening = 100;
  events.push_back(opening);
  JournalEvent separator = Of(800, JournalEvent::Kind::kSeparator);
  separator.separator = U',';
  events.push_back(separator);
  JournalEvent report = Of(900, JournalEvent::Kind::kReport);
  report.text = "'abc' is not a valid floating point value";
  events.push_back(report);
  events.push_back(Of(950, JournalEvent::Kind::kReportClosed, 0, "keyboard"));
  JournalEvent end = Of(1003, JournalEvent::Kind::kEnd);
  // The end may come later than the time it says the journal reaches, here 1003 after 1000. The
  // other way round, until 2 at t 1, is among the refused lines further down.
  end.until_ms = 1000;
  events.push_back(end);

  std::string text = JournalLine(header);
  for (const JournalEvent& e : events) text += JournalLine(e);
  const Read read = ReadText(text);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  // The sizes are asserted, not just expected, because the indexing after them would run past a
  // result that is too short.
  ASSERT_EQ(read.headers.size(), 1u);
  EXPECT_EQ(read.headers[0], header);
  ASSERT_EQ(read.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The reader fills the index of a fault from its branch or pump.
    JournalEvent expected = events[i];
    if (expected.kind == JournalEvent::Kind::kFault ||
        expected.kind == JournalEvent::Kind::kMagnitude) {
      expected.index = expected.fault.index;
    }
    EXPECT_EQ(read.events[i], expected) << i << ": " << JournalLine(events[i]);
  }
  // One line each, whatever the texts hold.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(events.size() + 1));
}

// The line is 30 bytes with its line break. A run has t as its first key, whereas the other kinds
// have their keys in alphabetical order, as the recording test shows.
TEST(JournalLines, ARunIsAShortLine) {
  // Runs are nearly all of a journal: its size per hour rests on them.
  EXPECT_EQ(JournalLine(RunAt(86400000, 3)), "{\"t\":86400000,\"run\":\"Timer4\"}\n");
}

TEST(JournalReader, NamesTheLineAndWhatIsWrongWithIt) {
  const std::string h = HeaderLine();
  // Together the cases mark out the limits: t is a whole number from 0 that does not fall, tasks
  // go from Timer1 to Timer5, an opening from 0 to 100, and a separator is exactly one character.
  // A fault must also fit its place: valve_stuck is refused on a pump, and pump_fails on pump 1.
  const struct {
    // Owns its text, because most cases are joined from the header at this spot and a view of that
    // temporary string would dangle.
    std::string text;
    // Only a part of the message, searched for within it, so a case pins the line number only
    // where it spells it out.
    const char* error;
  } cases[] = {
      {"", "line 1: the journal is empty"},
      {"\n", "line 1: not a JSON object"},
      {"[1]\n", "line 1: not a JSON object"},
      {"{\"t\":1,\"run\":\"Timer1\"}\n", "line 1: not a journal"},
      {"{\"journal\":2,\"program\":\"x\"}\n", "line 1: the journal is of format 2, newer than"},
      {"{\"journal\":0}\n", "line 1: no journal format 0"},
      {"{\"journal\":1,\"program\":\"x\"}\n", "line 1: the header lacks"},
      {h + "{\"t\":1,\"run\":\"Timer6\"}\n", "line 2: a run of no task"},
      {h + "{\"run\":\"Timer1\"}\n", "line 2: an event without its plant time"},
      {h + "{\"t\":-1,\"run\":\"Timer1\"}\n", "line 2: an event without its plant time"},
      {h + "{\"t\":1.5,\"run\":\"Timer1\"}\n", "line 2: an event without its plant time"},
      {h + "{\"t\":5,\"run\":\"Timer1\"}\n{\"t\":4,\"run\":\"Timer1\"}\n",
       "line 3: t 4 comes before the event above's 5"},
      {h + "{\"t\":1,\"run\":\"Timer1\"}\n{\"t\":2,\"run\"", "line 3: not a JSON object"},
      {h + "{\"t\":1,\"event\":\"explode\"}\n", "line 2: an event of no kind"},
      {h + "{\"t\":1}\n", "line 2: neither a run nor an event"},
      {h + "{\"t\":1,\"event\":\"target\",\"branch\":4,\"text\":\"1\"}\n", "without its branch"},
      {h + "{\"t\":1,\"event\":\"target\",\"branch\":1}\n", "without its text"},
      // Not UTF-8: not JSON.
      {h + "{\"t\":1,\"event\":\"target\",\"branch\":1,\"text\":\"\xC3\"}\n",
       "line 2: not a JSON object"},
      {h + "{\"t\":1,\"event\":\"fault\",\"name\":\"gremlins\",\"branch\":1,\"on\":true}\n",
       "of no fault"},
      {h + "{\"t\":1,\"event\":\"fault\",\"name\":\"pump_fails\",\"pump\":1,\"on\":true}\n",
       "of no branch or pump it exists on"},
      {h + "{\"t\":1,\"event\":\"fault\",\"name\":\"valve_stuck\",\"pump\":1,\"on\":true}\n",
       "of no branch or pump it exists on"},
      {h + "{\"t\":1,\"event\":\"fault\",\"name\":\"heat_load\",\"branch\":1,\"on\":true}\n",
       "without its magnitude"},
      {h + "{\"t\":1,\"event\":\"fault\",\"name\":\"heat_load\",\"branch\":1,\"on\":true,"
           "\"magnitude\":2}\n",
       "out of its range"},
      {h + "{\"t\":1,\"event\":\"magnitude\",\"name\":\"valve_stuck\",\"branch\":1,"
           "\"magnitude\":1}\n",
       "without a magnitude in its range"},
      {h + "{\"t\":1,\"event\":\"opening\",\"branch\":1,\"opening\":101}\n", "an opening 0..100"},
      {h + "{\"t\":1,\"event\":\"outside\",\"branch\":1}\n", "without its branch and on"},
      {h + "{\"t\":1,\"event\":\"separator\",\"separator\":\",,\"}\n", "without one character"},
      {h + "{\"t\":1,\"event\":\"end\"}\n", "\"until\""},
      {h + "{\"t\":1,\"event\":\"end\",\"until\":2}\n", "\"until\""},
  };
  for (const auto& c : cases) {
    const Read read = ReadText(c.text);
    EXPECT_FALSE(read.result.ok) << c.text;
    EXPECT_NE(read.result.error.find(c.error), std::string::npos)
        << c.text << "\n -> " << read.result.error;
  }
}

// Runs as the writer spells them take a quick way; any other spelling the JSON reader takes, to
// the same event or the same refusal.
TEST(JournalReader, ARunReadsTheSameHoweverItIsSpelled) {
  const std::string h = HeaderLine();
  for (const char* line : {"{\"t\":5,\"run\":\"Timer2\"}", "{\"t\": 5, \"run\": \"Timer2\"}",
                           "{\"run\":\"Timer2\",\"t\":5}", "{\"t\":5,\"run\":\"Timer2\",\"x\":1}",
                           "{\"t\":5,\"run\":\"\\u0054imer2\"}", " {\"t\":5,\"run\":\"Timer2\"}"}) {
    const Read read = ReadText(h + line + "\n");
    ASSERT_TRUE(read.result.ok) << line << ": " << read.result.error;
    ASSERT_EQ(read.events.size(), 1u) << line;
    EXPECT_EQ(read.events[0], RunAt(5, 1)) << line;
  }
  // Spellings close to a good run, which a shortcut could let through: a leading zero is not JSON,
  // Timer22 begins like Timer2, an x follows a complete object, and 18446744073709551616 is 2^64,
  // one more than a 64-bit time can hold.
  const struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"{\"t\":05,\"run\":\"Timer2\"}", "line 2: not a JSON object"},
      {"{\"t\":5,\"run\":\"Timer0\"}", "line 2: a run of no task"},
      {"{\"t\":5,\"run\":\"Timer22\"}", "line 2: a run of no task"},
      {"{\"t\":5,\"run\":\"Timer2\"}x", "line 2: not a JSON object"},
      {"{\"t\":18446744073709551616,\"run\":\"Timer2\"}",
       "line 2: an event without its plant time"},
  };
  for (const auto& c : bad) {
    const Read read = ReadText(h + c.line + "\n");
    EXPECT_NE(read.result.error.find(c.error), std::string::npos)
        << c.line << ": " << read.result.error;
  }
  // The largest plant time there is, and time order, on the quick way too.
  const Read largest = ReadText(h + "{\"t\":18446744073709551615,\"run\":\"Timer1\"}\n");
  ASSERT_TRUE(largest.result.ok) << largest.result.error;
  EXPECT_EQ(largest.events[0].t_ms, 18446744073709551615u);
  EXPECT_EQ(ReadText(h + JournalLine(RunAt(6, 0)) + JournalLine(RunAt(5, 0))).result.error,
            "line 3: t 5 comes before the event above's 6");
}

TEST(JournalReader, TakesWhatAWriterCutOffLeaves) {
  // A crash loses at most the line being written: the lines before it are the journal.
  const std::string text = HeaderLine() + JournalLine(RunAt(500, 0)) + JournalLine(RunAt(600, 1));
  const Read whole = ReadText(text);
  ASSERT_TRUE(whole.result.ok) << whole.result.error;
  EXPECT_EQ(whole.events.size(), 2u);
  // Without the last line break it is the same journal; cut inside a line, that line is named.
  EXPECT_TRUE(ReadText(text.substr(0, text.size() - 1)).result.ok);
  // Five characters are the line break and r2"} before it, so the last line stops inside the name
  // of its task and is no longer JSON.
  const Read cut = ReadText(text.substr(0, text.size() - 5));
  EXPECT_EQ(cut.result.error, "line 3: not a JSON object");
  // The run at 500 was handed over before the reader came to the broken line, and it stays with
  // the caller.
  EXPECT_EQ(cut.events.size(), 1u);
  // Lines ending in CR LF read the same.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ReadText(crlf).events.size(), 2u);
}

TEST(JournalReader, StopsWhenTheHandlerSaysSo) {
  const std::string text =
      HeaderLine() + JournalLine(RunAt(500, 0)) + JournalLine(RunAt(600, 1)) + "not even JSON\n";
  int seen = 0;
  // The count is 1 at the first event, which asks for more, and 2 at the second, which returns
  // false. Stopping this way counts as success.
  const JournalReadResult result = ReadJournal(
      text, [](const JournalHeader&) {}, [&](const JournalEvent&) { return ++seen < 2; });
  EXPECT_TRUE(result.ok) << result.error;  // the bad line after the stop is never read
  EXPECT_EQ(seen, 2);
}

class JournalWriterTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return ::testing::TempDir() + name; }
  std::vector<std::string> failures_;
  // Filled in step with the reasons, so equal positions belong to the same failure.
  std::vector<int> errors_;
  // The callback writes into the fixture, so a writer must not outlive it. The writers here are
  // locals of a test body and are gone before the fixture is destroyed.
  JournalWriter::Failed Failed() {
    return [this](const std::string& reason, int error) {
      failures_.push_back(reason);
      errors_.push_back(error);
    };
  }
};

TEST_F(JournalWriterTest, WritesEachLineAtOnce) {
  const std::string path = Path("journal_writer.jsonl");
  std::string error;
  // Opening also writes the header, which is why the file reads as a journal although the test
  // itself writes one run and nothing else.
  auto writer = JournalWriter::Open(path, JournalHeader{}, Failed(), error);
  ASSERT_TRUE(writer) << error;
  writer->Write(RunAt(500, 0));
  // Nothing waits in a buffer: the file holds the line before the writer is gone.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<JournalEvent> events;
  // Reading from a FILE leaves it open; the caller closes it.
  const JournalReadResult read = ReadJournal(
      file, [](const JournalHeader&) {},
      [&](const JournalEvent& e) {
        events.push_back(e);
        return true;
      });
  std::fclose(file);
  EXPECT_TRUE(read.ok) << read.error;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], RunAt(500, 0));
  EXPECT_TRUE(failures_.empty());
}

// The three paths fail at different steps. /dev/full can be opened but takes no bytes, so its
// reason can only appear if the header reaches the device before Open returns.
TEST_F(JournalWriterTest, AJournalThatCannotBeOpenedSaysWhy) {
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/dev/full", "No space left on device"},
      {::testing::TempDir(), "Is a directory"},
      {"/nonexistent-dir/j.jsonl", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(JournalWriter::Open(c.path, JournalHeader{}, Failed(), error)) << c.path;
    // A failure to open is told through the error text alone, not through the callback as well.
    // The message that indexes the first failure is evaluated only when this check fails, so it
    // does not touch an empty vector.
    EXPECT_TRUE(failures_.empty()) << "told twice: " << failures_[0];
    EXPECT_NE(error.find("cannot write the journal '" + c.path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(JournalWriterTest, AFailureMidwayIsToldOnceAndTheWritingStops) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Gives the write end of the pipe a path, so the writer can open it like any file and the test
  // can later make its writes fail.
  const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
  std::string error;
  auto writer = JournalWriter::Open(path, JournalHeader{}, Failed(), error);
  ASSERT_TRUE(writer) << error;
  // The writer has opened a descriptor of its own, so this leaves it as the only one that writes
  // to the pipe.
  close(fds[1]);
  // Succeeds although nobody reads, because the read end is still open and the line fits in the
  // pipe's buffer.
  writer->Write(RunAt(500, 0));
  EXPECT_TRUE(writer->Ok());
  // The reader goes: the next lines cannot be written.
  close(fds[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Ignored,
  // it lets the write fail with EPIPE, and the old handling comes back after the two writes.
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  writer->Write(RunAt(600, 1));
  // The second write after the break must not call back again: one failure is expected below, not
  // two.
  writer->Write(RunAt(700, 2));
  std::signal(SIGPIPE, old);
  EXPECT_FALSE(writer->Ok());
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0], "cannot write the journal '" + path + "': Broken pipe");
  EXPECT_EQ(errors_, std::vector<int>{EPIPE});
}

TEST(JournalRecording, RunsAndTextChangesWithWhoMadeThem) {
  const std::string path = ::testing::TempDir() + "journal_recording.jsonl";
  std::string error;
  auto writer = JournalWriter::Open(path, JournalHeader{}, nullptr, error);
  ASSERT_TRUE(writer) << error;
  PlainPlant plant;
  // The clock of the recording, which reads it by reference. The test moves time by assigning to
  // it, and the values come back as the t of the lines.
  std::uint64_t now = 500;
  {
    // The recording uses both the writer and the plant, so it lives in a block of its own and ends
    // before either of them.
    JournalRecording journal(*writer, plant.Objects(), [&] { return now; });
    journal.BeforeRun(0);
    // No source has been named yet, so this change is written down as made by the keyboard.
    plant.targets[1].SetText("21");
    journal.ExpectSource("modbus 127.0.0.1:50210");
    now = 612;
    plant.targets[2].SetText("22");
    plant.targets[2].SetText("2");  // the expected source was for one change
    // Unlike an expected source, this one stays in force; the change after it is written with
    // "option".
    journal.SetDefaultSource("option");
    plant.targets[0].SetText("x");
    // The regional setting changes: the next run is the first it counts for.
    now = 700;
    // The journal shows the change once, ahead of the first Timer3 line. The second run at the
    // same time adds only its own line.
    plant.format.SetSeparator(U',');
    journal.BeforeRun(2);
    journal.BeforeRun(2);
    // The time 0 is not what gets written: Event puts in the clock's time, so the line reads t 700
    // while its until stays 612.
    JournalEvent end = Of(0, JournalEvent::Kind::kEnd);
    end.until_ms = 612;
    journal.Event(end);
  }
  plant.targets[0].SetText("after");  // the journal is gone: it hears nothing more
  writer.reset();

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  const JournalReadResult read = ReadJournal(
      file, [](const JournalHeader&) {},
      [&](const JournalEvent& e) {
        // Turning each event back into its line lets the whole journal be compared as text, with
        // names and sources as they are spelled in the file.
        lines.push_back(JournalLine(e));
        return true;
      });
  std::fclose(file);
  ASSERT_TRUE(read.ok) << read.error;
  // Branches count from 1 here, so targets[1] is branch 2. Lines with the same time stand in the
  // order in which things happened, and the text set after the recording ended is absent.
  const std::vector<std::string> expected = {
      "{\"t\":500,\"run\":\"Timer1\"}\n",
      "{\"branch\":2,\"event\":\"target\",\"source\":\"keyboard\",\"t\":500,\"text\":\"21\"}\n",
      "{\"branch\":3,\"event\":\"target\",\"source\":\"modbus 127.0.0.1:50210\",\"t\":612,"
      "\"text\":\"22\"}\n",
      "{\"branch\":3,\"event\":\"target\",\"source\":\"keyboard\",\"t\":612,\"text\":\"2\"}\n",
      "{\"branch\":1,\"event\":\"target\",\"source\":\"option\",\"t\":612,\"text\":\"x\"}\n",
      "{\"event\":\"separator\",\"separator\":\",\",\"t\":700}\n",
      "{\"t\":700,\"run\":\"Timer3\"}\n",
      "{\"t\":700,\"run\":\"Timer3\"}\n",
      "{\"event\":\"end\",\"t\":700,\"until\":612}\n",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace jtx

namespace jtx {
namespace {

// The start as a spreadsheet or pandas reads it: local time with milliseconds and its offset.
TEST(JournalTimeText, IsLocalTimeWithItsOffset) {
  const char* before = std::getenv("TZ");
  // A copy is kept because setenv may invalidate the pointer getenv returned.
  const std::string saved = before != nullptr ? before : "";
  setenv("TZ", "Europe/Prague", 1);
  // Makes the C library take up the new TZ; it is called after each change, also after the last
  // one that restores the zone.
  tzset();
  // The number is midnight UTC plus 123 ms, so the clock in Prague shows one hour more in winter
  // and, in the next case, two in summer.
  EXPECT_EQ(JournalTimeText(1798761600123), "2027-01-01T01:00:00.123+01:00");  // winter
  EXPECT_EQ(JournalTimeText(1814400000000), "2027-07-01T02:00:00.000+02:00");  // summer
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(JournalTimeText(0), "1970-01-01T00:00:00.000+00:00");
  // Times before 1970 must round down: -1 ms is second -1 with 999 ms, not second 0 with -1 ms.
  EXPECT_EQ(JournalTimeText(-1), "1969-12-31T23:59:59.999+00:00");
  // A TZ that was not set is removed again instead of being set to the saved copy, since the C
  // library treats the two differently.
  if (before != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace jtx
