#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "fieldbus/plant_bus.h"
#include "journal/journal.h"
#include "lesson/lesson.h"
#include "plant/faults.h"
#include "plant/numbers.h"
#include "plant/plant.h"
#include "startup/program.h"
#include "startup/window_options.h"

namespace jtx {

class TForm1;
class TrendHost;
class LessonRunner;
class TApplication;

// What the window program adds to its plant when its options ask for it, and nothing without
// them: a lesson's targets, faults and events on the wall clock, faults an instructor may switch
// and valves clients may drive over the bus, and the journal of it all. The trend windows' record
// and the journal keep the same moment for every event (the recording's), so that a replay of the
// journal gives the record's rows.
class WindowSession {
 public:
  // Reads the lesson the options name; nothing and `error` (one line) when it cannot be run.
  static std::unique_ptr<WindowSession> Prepare(const WindowOptions& options, std::string& error);
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // The decimal separator the lesson fixes, if it does: the regional setting does not count then.
  std::optional<DecimalSeparator> Separator() const;
  // What a bus may change, when there is one.
  BusOptions Bus() const { return {options_.instructor, options_.external_control}; }
  PlantFaults* Faults() const { return faults_.get(); }
  OutsideControl* Outside() const { return outside_.get(); }

  // Takes the form just made, with its trend host and its bus (nullptr: none), before the event
  // loop runs: the lesson's initial targets, the faults, the marks of the trend windows, the
  // journal, the lesson's events.
  void Attach(TForm1& form, TrendHost& trends, PlantBus* bus, const FormContext& context);

 private:
  explicit WindowSession(WindowOptions options) : options_(std::move(options)) {}
  void OpenJournal(TForm1& form, TrendHost& trends, PlantBus* bus, const FormContext& context);
  void JournalFailed(const std::string& reason, int error);

  WindowOptions options_;
  std::optional<Lesson> lesson_;
  std::unique_ptr<PlantFaults> faults_;
  std::unique_ptr<OutsideControl> outside_;
  std::unique_ptr<JournalWriter> journal_file_;
  std::unique_ptr<JournalRecording> journal_;
  TForm1* form_ = nullptr;
  std::function<void(const QString&)> report_;
  TApplication* application_ = nullptr;
  QObject* owner_ = nullptr;  // of what lives on the event loop, a child of the form
};

}  // namespace jtx
