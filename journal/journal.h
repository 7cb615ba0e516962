#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plant/faults.h"
#include "plant/numbers.h"
#include "plant/plant.h"
#include "tasks/plant_tasks.h"

namespace jtx {

// A lesson's journal: one JSON line for every event that changed the plant or was shown of it,
// in the order they came, so that the runs can be made again exactly (`jtx-topeni-sim --replay`).
inline constexpr int kJournalVersion = 1;

// The first line: what the plant was at the start.
struct JournalHeader {
  int version = kJournalVersion;
  std::string program;  // "jtx-topeni 0.1.0"
  DecimalSeparator separator = U'.';
  std::string started;  // the wall clock at plant time 0, ISO 8601 with its offset
  std::array<std::string, 3> targets{"20", "20", "20"};
  std::uint64_t seed = 0;
  bool faulty = false;                       // the plant carries faults
  bool outside = false;                      // its valves may be driven from outside
  std::optional<std::uint64_t> duration_ms;  // the plant time it was to run, when it had an end

  bool operator==(const JournalHeader&) const = default;
};

struct JournalEvent {
  enum class Kind {
    kRun,           // task: a run of a plant task
    kTarget,        // index, text: a target's text changed
    kFault,         // fault: switched
    kMagnitude,     // fault.kind, index, magnitude: set apart from switching
    kOutside,       // index, on: a valve given to outside control, or back
    kOpening,       // index, opening: the opening set of a valve driven from outside
    kSeparator,     // separator: the regional decimal separator changed
    kReport,        // text: an error report shown
    kReportClosed,  // the report shown was closed
    kEnd,           // until_ms: the plant stopped here
  };
  std::uint64_t t_ms = 0;  // plant time
  Kind kind = Kind::kRun;
  std::size_t task = 0;
  std::size_t index = 0;  // branch or pump 0..2
  std::string text;
  std::string source;  // who: "keyboard", "modbus 127.0.0.1:50210", "lesson", "option", ...
  FaultSwitch fault;
  double magnitude = 0;
  bool on = false;
  std::int32_t opening = 0;
  DecimalSeparator separator = U'.';
  std::uint64_t until_ms = 0;  // the end: the plant time the samples went up to

  bool operator==(const JournalEvent&) const = default;
};

// A moment of the wall clock, in ms since 1970 UTC, as a journal's header gives its start: ISO 8601
// local time with milliseconds and the offset from UTC ("2027-01-01T18:04:05.123+01:00").
std::string JournalTimeText(std::int64_t epoch_ms);

// The journal's lines of a header and of an event.
std::string JournalLine(const JournalHeader& header);
std::string JournalLine(const JournalEvent& event);

// Writes a journal as it happens, each line at once, so that a crash loses at most the line being
// written. A journal that cannot be written says why once, through `failed`, and is written no
// more; the plant goes on.
class JournalWriter {
 public:
  // The reason in words ("cannot write the journal 'j.jsonl': No space left on device"), and its
  // errno, for whoever says it in another language.
  using Failed = std::function<void(const std::string& reason, int error)>;

  // Creates (or replaces) `path` and writes the header; nothing and `error` ("cannot write the
  // journal 'j.jsonl': Permission denied") when it cannot.
  static std::unique_ptr<JournalWriter> Open(const std::string& path, const JournalHeader& header,
                                             Failed failed, std::string& error);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  void Write(const JournalEvent& event);
  bool Ok() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  JournalWriter(int fd, std::string path, Failed failed)
      : fd_(fd), path_(std::move(path)), failed_(std::move(failed)) {}
  void Put(const std::string& line);

  int fd_;
  std::string path_;
  Failed failed_;
};

// The journal of a plant as its tasks, its target texts and the rest bring its events: the runs as
// an observer of the tasks, the changes of a target's text as a listener of it, a change of the
// decimal separator before the first run it counts for, the rest as whoever changes the plant tells
// it. `now` is plant time in ms, the same the runs are counted in.
class JournalRecording : public RunObserver {
 public:
  JournalRecording(JournalWriter& writer, const PlantObjects& plant,
                   std::function<std::uint64_t()> now);

  void BeforeRun(std::size_t task) override;
  void RunFailed(std::size_t, const std::exception_ptr&) override {}

  // Who makes the next change of a target's text (else the default source, at first "keyboard").
  void ExpectSource(std::string source) { expected_source_ = std::move(source); }
  void SetDefaultSource(std::string source) { default_source_ = std::move(source); }
  // An event at plant time now, or at `t_ms`.
  void Event(JournalEvent event);
  void EventAt(std::uint64_t t_ms, JournalEvent event);

  JournalWriter& Writer() const { return writer_; }

 private:
  void TargetChanged(std::size_t branch);

  JournalWriter& writer_;
  DecimalSeparator separator_;
  const PlantObjects& plant_;
  std::function<std::uint64_t()> now_;
  std::vector<ChangeNotice::Subscription> targets_;
  std::string expected_source_;
  std::string default_source_ = "keyboard";
};

struct JournalReadResult {
  bool ok = false;
  std::string error;  // "line N: what is wrong"
};

// Reads a journal line by line: the header, then each event in order. A journal of a newer format
// is refused; so is an event whose time goes back. `on_event` may return false to stop.
[[nodiscard]] JournalReadResult ReadJournal(
    std::FILE* file, const std::function<void(const JournalHeader&)>& on_header,
    const std::function<bool(const JournalEvent&)>& on_event);
[[nodiscard]] JournalReadResult ReadJournal(
    std::string_view text, const std::function<void(const JournalHeader&)>& on_header,
    const std::function<bool(const JournalEvent&)>& on_event);

}  // namespace jtx
