/*
 * Joins what the options ask for to the plant window, in two steps. Prepare runs before the form
 * exists: it reads the lesson and makes the fault and outside-control objects, or gives up with an
 * error. Attach then hands these to the form, sets the lesson's targets, opens the journal and
 * starts the lesson's events. For target changes only the source is announced here, ahead of the
 * change; faults, reports and the end are passed to the journal as events, stamped with the moment
 * of the trends' recording.
 */
#include "session.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <utility>

#include "experiments/lesson_runner.h"
#include "fieldbus/plant_bus.h"
#include "history/run_recording.h"
#include "screen/top.h"
#include "shell/application.h"
#include "shell/program_names.h"
#include "shell/system_reason.h"
#include "trend_host/record_marks.h"
#include "trend_host/trend_host.h"

#ifndef JTX_VERSION
#error "JTX_VERSION, the project's version, is defined by the build"
#endif

namespace jtx {

std::unique_ptr<WindowSession> WindowSession::Prepare(const WindowOptions& options,
                                                      std::string& error) {
  std::unique_ptr<WindowSession> session(new WindowSession(options));
  if (options.lesson) {
    ReadLessonResult read = ReadLessonFile(*options.lesson);
    if (!read.lesson) {
      error = read.error;
      return nullptr;
    }
    session->lesson_ = std::move(read.lesson);
  }
  const bool lesson_faults = session->lesson_ && session->lesson_->HasFaults();
  if (lesson_faults || options.instructor) {
    // The seed is the lesson's if it gives one, else 0. OpenJournal writes the header's seed by
    // the same rule; the two must stay equal, or the journal would name a seed the faults were not
    // made with.
    session->faults_ = std::make_unique<PlantFaults>(
        session->lesson_ && session->lesson_->seed ? *session->lesson_->seed : 0);
  }
  if (options.external_control) session->outside_ = std::make_unique<OutsideControl>();
  return session;
}

WindowSession::~WindowSession() = default;

std::optional<DecimalSeparator> WindowSession::Separator() const {
  if (!lesson_) return std::nullopt;
  return lesson_->separator;
}

void WindowSession::Attach(TForm1& form, TrendHost& trends, PlantBus* bus,
                           const FormContext& context) {
  form_ = &form;
  // Copied, because a journal failure is reported from the event loop, long after Attach has
  // returned.
  report_ = context.report;
  application_ = context.application;
  // The form gets plain pointers while the session keeps ownership, so the session must outlive
  // the form; main holds it around the whole of jtx::Main.
  if (faults_) form.SetFaults(faults_.get());
  if (outside_) form.SetOutside(outside_.get());
  const std::array<TextValue*, 3> targets = form.TargetTexts();
  if (lesson_) {
    // The lesson's start, before the first run.
    for (std::size_t i = 0; i < 3; ++i) {
      // A target the lesson leaves out keeps the form's own text. This has to come before
      // OpenJournal, whose header copies the three texts as they stand by then.
      if (lesson_->targets[i]) targets[i]->SetText(*lesson_->targets[i]);
    }
  }
  if (faults_ || outside_ || lesson_) {
    trends.SetMarks([&trends](std::uint64_t from_ms, std::uint64_t to_ms) {
      return MarksOfRecord(trends.Recorder(), from_ms, to_ms);
    });
  }
  const bool events = lesson_ && !lesson_->events.empty();
  if (!options_.journal && !events) return;
  // Goes with the form, and serves as context for the delayed reports: Qt drops those still
  // pending once it is destroyed. It must exist before OpenJournal, which may need it at once.
  owner_ = new QObject(&form);
  if (options_.journal) OpenJournal(form, trends, bus, context);
  if (!events) return;

  LessonRunner::Hooks hooks;
  hooks.now = [&trends] { return trends.Now(); };
  hooks.before = [&trends](std::uint64_t t_ms) { trends.Recording().Before(t_ms); };
  // journal_ is tested at each event, since the journal may not have been asked for or may have
  // failed to open. Only a target's source is announced here; a fault carries its source in the
  // event written by the next hook.
  hooks.applying = [this](const LessonEvent& event, std::uint64_t) {
    if (journal_ && event.is_target) journal_->ExpectSource("lesson");
  };
  hooks.applied = [this, &trends](const LessonEvent& event, std::uint64_t t_ms) {
    const QString label = event.is_target ? TargetChangeLabel(event.branch, event.text)
                                          : FaultSwitchLabel(event.fault);
    // A pump's fault is the whole plant's; the others are their branch's.
    const bool plant_wide = !event.is_target && InfoOf(event.fault.kind).per_pump;
    trends.Recording().Recorder().NoteMark(
        t_ms, label.toStdString(),
        plant_wide ? std::nullopt
                   : std::optional(event.is_target ? event.branch : event.fault.index));
    if (journal_ && !event.is_target) {
      JournalEvent fault;
      fault.kind = JournalEvent::Kind::kFault;
      fault.fault = event.fault;
      fault.index = event.fault.index;
      fault.source = "lesson";
      journal_->EventAt(trends.Recording().Moment(), fault);
    }
  };
  // No pointer is kept here: the runner is given owner_, which ends with the form. The hooks
  // capture trends and this, so both must last as long as the runner.
  new LessonRunner(form.Plant(), targets, lesson_->events, std::move(hooks), owner_);
}

void WindowSession::OpenJournal(TForm1& form, TrendHost& trends, PlantBus* bus,
                                const FormContext& context) {
  JournalHeader header;
  header.program = std::string(kProgramName) + " " + JTX_VERSION;
  header.separator = context.format.Separator();
  header.started = JournalTimeText(trends.StartEpochMs());
  const std::array<TextValue*, 3> targets = form.TargetTexts();
  for (std::size_t i = 0; i < 3; ++i) header.targets[i] = targets[i]->Text();
  header.seed = lesson_ && lesson_->seed ? *lesson_->seed : 0;
  header.faulty = faults_ != nullptr;
  header.outside = outside_ != nullptr;
  std::string error;
  journal_file_ = JournalWriter::Open(
      *options_.journal, header,
      [this](const std::string& reason, int number) { JournalFailed(reason, number); }, error);
  if (!journal_file_) {
    // The plant goes on without it; the user hears why once the window is up.
    const int number = errno;
    std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    QTimer::singleShot(0, owner_, [this, number] {
      if (report_) {
        report_(QStringLiteral("Deník %1 nelze zapsat: %2.")
                    .arg(QString::fromStdString(*options_.journal), CzechSystemReason(number)));
      }
    });
    // journal_ stays null, so no bus or report listeners are set, and the lesson's hooks pass the
    // journal by while its events still run.
    return;
  }
  RunRecording& recording = trends.Recording();
  journal_ = std::make_unique<JournalRecording>(*journal_file_, form.Plant(),
                                                [&recording] { return recording.Moment(); });
  // After the trends' recording, which takes the moment of each run, and after the bus, whose
  // watchdog may change the plant before a run.
  form.AddRunObserver(journal_.get());
  if (bus != nullptr) {
    // The first listener has no outcome to look at: it only readies the recording and, for a
    // target, names the source as "modbus " and the peer. The second is told whether the write was
    // applied, and a refused one leaves no event.
    bus->SetWriteListeners(
        [this, &trends](const BusWrite& write, std::string_view peer) {
          trends.Recording().Before(trends.Now());
          if (write.kind == BusWrite::Kind::kTarget) {
            journal_->ExpectSource("modbus " + std::string(peer));
          }
        },
        [this, bus, &recording](const BusWrite& write, std::string_view peer, bool applied) {
          if (!applied) return;
          auto event = JournalEventOf(write, peer);
          if (!event) return;
          if (event->kind == JournalEvent::Kind::kFault) {
            // The bus is asked for the magnitude once the write has been applied, and it must be
            // filled in before the event is handed to the journal.
            event->fault.magnitude = bus->MagnitudeOf(write);
          }
          journal_->EventAt(recording.Moment(), *event);
        });
  }
  if (context.application != nullptr) {
    context.application->SetReportListeners(
        [this, &recording](const std::string& text) {
          JournalEvent shown;
          shown.kind = JournalEvent::Kind::kReport;
          shown.text = text;
          journal_->EventAt(recording.Moment(), shown);
        },
        [this, &trends, &recording] {
          recording.Before(trends.Now());
          JournalEvent closed;
          closed.kind = JournalEvent::Kind::kReportClosed;
          closed.source = "keyboard";
          journal_->EventAt(recording.Moment(), closed);
        });
  }
  // The end, when the event loop ends (the window closed, a quit signal).
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, owner_,
                   [this, &trends, &recording] {
                     // Nothing of the form is there to hear of reports after it.
                     if (application_ != nullptr)
                       application_->SetReportListeners(nullptr, nullptr);
                     // As with a bus write, the recording is given the present time first. The
                     // moment it then holds serves both as until_ms and as the time of the end
                     // event.
                     recording.Before(trends.Now());
                     JournalEvent end;
                     end.kind = JournalEvent::Kind::kEnd;
                     end.until_ms = recording.Moment();
                     journal_->EventAt(recording.Moment(), end);
                   });
}

// The journal writer's failure callback, installed when the file is opened. Standard error gets
// the writer's own reason at once; the user's message is built from the system error number
// instead, and is skipped when the context gave no report function.
void WindowSession::JournalFailed(const std::string& reason, int error) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, reason.c_str());
  // Not from within the run that found it: the report waits for the loop.
  QTimer::singleShot(0, owner_, [this, error] {
    if (report_) {
      report_(QStringLiteral("Deník %1 nelze zapsat: %2.")
                  .arg(QString::fromStdString(*options_.journal), CzechSystemReason(error)));
    }
  });
}

}  // namespace jtx
