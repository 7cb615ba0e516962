/*
 * Makes a recorded journal into output again, either as rows or as a lesson file. In both cases
 * ReadJournal pulls the file through two callbacks, one for the header and one for each event. For
 * rows, the header sets up a fresh plant in Replay, and each event first lets the samples before
 * it be written and then changes the plant or runs a task. Once reading ends without error or
 * stop, Finish writes the samples still due. For a lesson no plant is built: target and fault
 * events are copied into a Lesson, which is written in one go at the end.
 */
#include "sim/replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "journal/journal.h"
#include "lesson/lesson.h"
#include "plant/characters.h"
#include "plant/plant.h"
#include "rows/row.h"
#include "sim/output.h"
#include "tasks/report.h"

namespace jtx {
namespace {

// The plant of a journal, and its rows as the options ask for them.
class Replay {
 public:
  Replay(const SimOptions& options, RowWriter& writer) : options_(options), writer_(writer) {}

  void Begin(const JournalHeader& header) {
    plant_.format.SetSeparator(header.separator);
    for (std::size_t i = 0; i < 3; ++i) plant_.targets[i].SetText(header.targets[i]);
    // Built even when the header is not faulty, so a magnitude event always has somewhere to go;
    // only a faulty header attaches it to the plant. The plant then holds a pointer into this
    // member, so a Replay must stay where it is.
    faults_.emplace(header.seed);
    // Runs due before the end may come after it; samples do not.
    if (header.duration_ms) sample_end_ = *header.duration_ms;
    if (header.faulty) plant_.SetFaults(&*faults_);
    if (header.outside) plant_.SetOutside(&outside_);
    begun_ = true;
  }

  // One event; false once --until is passed.
  bool Event(const JournalEvent& event) {
    // The limit itself still counts: with --until 5000 an event at 5000 ms is applied, and one at
    // 5001 ms ends the reading.
    if (options_.until_ms && event.t_ms > *options_.until_ms) {
      passed_until_ = true;
      return false;
    }
    // A sample holds the plant after everything at or before its millisecond.
    SamplesBefore(event.t_ms);
    const PlantObjects& plant = plant_.Objects();
    const std::size_t i = event.index;
    switch (event.kind) {
      case JournalEvent::Kind::kRun:
        Run(event);
        break;
      case JournalEvent::Kind::kTarget:
        plant_.targets[i].SetText(event.text);
        break;
      case JournalEvent::Kind::kFault:
        SwitchFault(plant_.Objects(), event.fault);
        break;
      case JournalEvent::Kind::kMagnitude:
        if (faults_) faults_->SetMagnitude(event.fault.kind, event.fault.index, event.magnitude);
        break;
      case JournalEvent::Kind::kOutside:
        outside_.external[i] = event.on;
        break;
      case JournalEvent::Kind::kOpening:
        DriveValve(plant, static_cast<int>(i), event.opening);
        break;
      case JournalEvent::Kind::kSeparator:
        plant_.format.SetSeparator(event.separator);
        break;
      case JournalEvent::Kind::kReport:
      case JournalEvent::Kind::kReportClosed:
        break;  // a report follows from its run, which is made again
      case JournalEvent::Kind::kEnd:
        end_ms_ = event.until_ms;
        break;
    }
    // Stands in for the journal's end when no end event follows, as after a recording that was cut
    // short.
    last_ms_ = event.t_ms;
    return writer_.Ok();
  }

  // The samples up to the journal's end (or --until), as the run that wrote it took them.
  void Finish() {
    // Where the samples stop. With events at 3200 and 4700 ms and --until 4000, the second event
    // sets passed_until_ and the samples go on to 4000, not just to 3200. If the journal ends at
    // 3000 instead, the limit of 4000 does not stretch it.
    std::uint64_t end = end_ms_.value_or(last_ms_);
    if (passed_until_) end = *options_.until_ms;
    if (options_.until_ms) end = std::min(end, *options_.until_ms);
    end = std::min(end, sample_end_);
    while (sampled() && !sample_done_ && next_sample_ <= end && writer_.Ok()) Sample();
  }
  bool Begun() const { return begun_; }

 private:
  bool sampled() const { return options_.sample_ms.has_value(); }

  // Calls the task's rule directly, without timers: the journal already gives the order and the
  // time of the runs. Tasks 0 to 2 are the valve controllers of the three branches.
  void Run(const JournalEvent& event) {
    const PlantObjects& plant = plant_.Objects();
    std::string report;
    try {
      switch (event.task) {
        case 0:
        case 1:
        case 2:
          RunValveController(plant, static_cast<int>(event.task));
          break;
        case 3:
          RunTemperatureModel(plant);
          break;
        default:
          RunPumpStaging(plant);
          break;
      }
    } catch (...) {
      // A run that fails is part of what is replayed, so its exception becomes report text and the
      // replay goes on with the plant as the run left it.
      report = ReportText(std::current_exception());
    }
    if (!sampled()) {
      writer_.Row(RowOf(plant, event.t_ms, kPlantTasks[event.task].name, report, Faults()));
    } else if (!report.empty()) {
      // The latest failure since the last sample wins, and a later run that succeeds does not
      // clear it.
      report_since_sample_ = report;
    }
  }

  // Strictly before t_ms, because more events may share that millisecond. With a period of 1000,
  // an event at 2000 lets the sample at 1000 out, while the one at 2000 waits for a later event or
  // Finish.
  void SamplesBefore(std::uint64_t t_ms) {
    while (sampled() && !sample_done_ && next_sample_ < t_ms && next_sample_ <= sample_end_ &&
           writer_.Ok()) {
      Sample();
    }
  }
  void Sample() {
    writer_.Row(RowOf(plant_.Objects(), next_sample_, "sample", report_since_sample_, Faults()));
    report_since_sample_.clear();
    const std::uint64_t step = *options_.sample_ms;
    // Checked by subtraction, since the sum would wrap round to a small time and the sampling
    // loops would start over from there.
    if (next_sample_ > std::numeric_limits<std::uint64_t>::max() - step) {
      sample_done_ = true;  // no multiple of the period after it
    } else {
      next_sample_ += step;
    }
  }
  // The texts are taken afresh for each row and live in a member, so the pointer stays valid until
  // the next call refreshes them.
  const FaultTexts* Faults() {
    if (!options_.with_faults) return nullptr;
    texts_.Take(plant_.Objects());
    return &texts_;
  }

  const SimOptions& options_;
  RowWriter& writer_;
  PlainPlant plant_;
  // Empty until Begin, because the seed comes with the header.
  std::optional<PlantFaults> faults_;
  OutsideControl outside_;
  FaultTexts texts_;
  std::string report_since_sample_;
  std::uint64_t next_sample_ = 0;
  bool sample_done_ = false;
  std::uint64_t last_ms_ = 0;
  std::optional<std::uint64_t> end_ms_;
  std::uint64_t sample_end_ = std::numeric_limits<std::uint64_t>::max();
  bool passed_until_ = false;
  bool begun_ = false;
};

// The journal file, opened; nothing and `failure` when it cannot be.
std::FILE* OpenJournal(const std::string& path, std::string& failure) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    failure = "cannot read the journal " + QuotedForMessage(path) + ": " + std::strerror(errno);
  }
  return file;
}

}  // namespace

bool RunReplay(const SimOptions& options, const OutputSink& out, std::string& failure,
               bool (*stop_requested)()) {
  std::FILE* file = OpenJournal(*options.replay, failure);
  // True although nothing was replayed: the result speaks only of the output, and the caller
  // learns of this from `failure`.
  if (file == nullptr) return true;
  RowWriter writer(options.format, RowGroups{options.with_targets, options.with_faults}, out);
  Replay replay(options, writer);
  bool header_written = false;
  bool stopped = false;
  const JournalReadResult read = ReadJournal(
      file,
      [&](const JournalHeader& header) {
        replay.Begin(header);
        writer.Header();
        header_written = true;
      },
      [&](const JournalEvent& event) {
        // Asked before the event is applied. A stop also skips Finish, so no samples are written
        // past the last event taken.
        if (stop_requested != nullptr && stop_requested()) {
          stopped = true;
          return false;
        }
        return replay.Event(event);
      });
  std::fclose(file);
  // Rows made before the bad place are still flushed; only the closing samples are left out.
  if (!read.ok) {
    failure = QuotedForMessage(*options.replay) + ": " + read.error;
    return writer.Flush();
  }
  if (header_written && !stopped) replay.Finish();
  return writer.Flush();
}

bool WriteLessonOfJournal(const SimOptions& options, std::string& failure) {
  std::FILE* file = OpenJournal(*options.replay, failure);
  if (file == nullptr) return false;
  Lesson lesson;
  // One slot for each fault kind and index, kind * 3 + index: kind 2 at index 1 is slot 7. It
  // remembers which faults are on at this point of the journal.
  std::array<bool, kFaultKindCount * 3> on{};
  std::array<double, kFaultKindCount * 3> magnitude{};
  std::uint64_t last = 0;
  std::optional<std::uint64_t> end;
  const JournalReadResult read = ReadJournal(
      file,
      [&](const JournalHeader& header) {
        lesson.title = "Z deníku " + header.started;
        lesson.description =
            "Průběh zapsaný programem " + header.program + " od " + header.started + ".";
        lesson.seed = header.seed;
        lesson.separator = header.separator;
        for (std::size_t i = 0; i < 3; ++i) lesson.targets[i] = header.targets[i];
      },
      [&](const JournalEvent& event) {
        if (options.until_ms && event.t_ms > *options.until_ms) return false;
        last = event.t_ms;
        LessonEvent e;
        e.at_ms = event.t_ms;
        const std::size_t slot = static_cast<std::size_t>(event.fault.kind) * 3 + event.fault.index;
        switch (event.kind) {
          case JournalEvent::Kind::kTarget:
            e.is_target = true;
            e.branch = event.index;
            e.text = event.text;
            lesson.events.push_back(e);
            break;
          case JournalEvent::Kind::kFault:
            e.fault = event.fault;
            on[slot] = event.fault.on;
            if (event.fault.on) magnitude[slot] = event.fault.magnitude;
            lesson.events.push_back(e);
            break;
          case JournalEvent::Kind::kMagnitude:
            // A lesson sets a magnitude only as it switches its fault on: one that is on again.
            magnitude[slot] = event.magnitude;
            // While the fault is off the change adds no event; the next switching on carries its
            // own magnitude.
            if (on[slot]) {
              e.fault = {event.fault.kind, event.fault.index, true, event.magnitude};
              lesson.events.push_back(e);
            }
            break;
          case JournalEvent::Kind::kEnd:
            end = event.until_ms;
            break;
          // Runs, reports, openings, separator changes and outside switches add nothing to the
          // lesson, but they have already moved `last`.
          default:
            break;
        }
        return true;
      });
  std::fclose(file);
  if (!read.ok) {
    failure = QuotedForMessage(*options.replay) + ": " + read.error;
    return false;
  }
  // The end event's time, or the last event's when there is none, capped by --until: an end at
  // 45000 with a limit of 60000 gives 45000.
  lesson.duration_ms =
      options.until_ms ? std::min(*options.until_ms, end.value_or(last)) : end.value_or(last);
  const std::string text = WriteLesson(lesson);
  const WriteStatus written = WriteFileWhole(*options.lesson_out, text);
  if (written.result != WriteResult::kWritten) {
    failure = "cannot write the lesson " + QuotedForMessage(*options.lesson_out) + ": " +
              std::strerror(written.error);
    return false;
  }
  return true;
}

}  // namespace jtx
