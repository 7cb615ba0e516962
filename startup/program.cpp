#include "startup/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/application.h"
#include "shell/locale_watcher.h"
#include "shell/program_names.h"
#include "shell/qt_timers.h"
#include "shell/report_box.h"
#include "shell/shown_report_text.h"
#include "startup/display_check.h"
#include "startup/last_resort.h"
#include "startup/program_application.h"
#include "startup/signals.h"
#include "startup/startup_messages.h"
#include "startup/thread_refusal.h"

namespace jtx {
namespace {

// The start-up step that builds and shows the main form; its address stands for the place of a
// failure in the last-resort report, since a C++ exception does not carry the address it was
// raised at.
void CreateMainForm(const ProgramParts& parts, const FormContext& context, TApplication& app,
                    std::unique_ptr<QWidget>& form) {
  form = parts.create_form(context);
  app.SetMainForm(form.get());
  app.ShowMainForm();
}

// The box of the error reports for a request of the user's: modal over every window and owned by
// the active one, so that it stays above it; that window is active again once it is closed.
void ShowRequestReport(TApplication& app, const QString& text) {
  if (app.Terminated()) return;
  app.Hints().Cancel();
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  const QPointer<QWidget> was_active = QApplication::activeWindow();
  QWidget* owner = was_active != nullptr ? was_active.data() : app.MainForm();
  // The pointer guards against the owner taking the box with it.
  const QPointer<ReportBox> box = new ReportBox(app.Title(), ShownReportText(text), owner);
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
  delete box.data();
  if (!app.Terminated() && was_active != nullptr && was_active->isVisible()) {
    was_active->activateWindow();
  }
}

}  // namespace

std::unique_ptr<QTranslator> InstallQtCzech(const QString& folder) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_cs"), folder)) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

int LogicalDpi(const QScreen* screen) {
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 0;
}

int RunProgram(ProgramParts parts) {
  // Made in this order and destroyed in reverse: the form and its timers go first.
  std::unique_ptr<QtTimerService> own_timers;
  std::unique_ptr<TApplication> application;
  std::unique_ptr<QTranslator> qt_czech;
  FormatSettings format;
  std::unique_ptr<LocaleWatcher> locale_watcher;
  std::unique_ptr<QuitSignals> quit_signals;
  std::unique_ptr<QWidget> form;
  try {
    QCoreApplication::setApplicationName(QString::fromUtf8(kProgramName));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kProgramName));
    // Everything the program says is Czech; assistive technology asks the application for its
    // language. Numbers take their decimal separator from the regional settings, not from this.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    // Qt's own texts too, whatever the user's locale; without Qt's translation they stay English.
    qt_czech = InstallQtCzech(QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    QtTimerService* timers = parts.timers;
    if (timers == nullptr) {
      own_timers = std::make_unique<QtTimerService>();
      timers = own_timers.get();
    }
    timers->SetDelivering(false);

    application = std::make_unique<TApplication>();
    application->SetTitle(QString::fromUtf8(kApplicationTitle));
    application->SetIcon(parts.icon);
    application->SetTimerService(timers);

    format.SetSeparator(parts.read_separator());
    locale_watcher = std::make_unique<LocaleWatcher>(format, parts.read_separator);
    quit_signals =
        std::make_unique<QuitSignals>([app = application.get()](int) { app->Terminate(); });

    const FormContext context{
        *timers,
        *application,
        format,
        LogicalDpi(QGuiApplication::primaryScreen()),
        [app = application.get()](const QString& text) { ShowRequestReport(*app, text); },
        application.get()};
    CreateMainForm(parts, context, *application, form);
  } catch (...) {
    // Running out of memory included: whatever escapes the start-up ends it here.
    const std::exception_ptr error = std::current_exception();
    const bool terminated = application != nullptr && application->Terminated();
    if (application != nullptr) application->SetMainForm(nullptr);
    if (form != nullptr) form->hide();
    form.reset();
    if (!terminated)
      ShowLastResort(error, CodeOffset(reinterpret_cast<const void*>(&CreateMainForm)));
    return 1;
  }

  ProgramApplication::SetEventFailureHandler(
      [app = application.get()](const std::exception_ptr& error) {
        app->ReportEventFailure(error);
      });
  quit_signals->Listen();
  application->Run();
  // From here a quit signal halts at once: no loop takes it any more.
  quit_signals->StopListening();
  ProgramApplication::SetEventFailureHandler(nullptr);

  // Halt: nothing is asked and nothing is saved.
  application->SetShowHint(false);
  if (form != nullptr) form->hide();
  application->SetMainForm(nullptr);
  form.reset();
  return 0;
}

int Main(int argc, char** argv, const std::function<ProgramParts()>& make_parts) {
  LimitStartUp(kStartUpLimitSeconds);
  InstallLastResortTerminate();
  // A refused thread would leave the program waiting for it for ever.
  ThreadRefusalWatch refused_threads;
  if (const std::optional<std::string> problem = DisplayProblem(&std::getenv, &CanOpenXDisplay)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, problem->c_str());
    return 1;
  }
  // The window applies its own resolution rule; Qt must not scale on top of it.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                           "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_USE_PHYSICAL_DPI"}) {
    qunsetenv(name);
  }
  // Each gauge repaint reaches the screen within the write that caused it. Through shared memory
  // every such flush then waits for the X server's answer before the image may be drawn into
  // again: a round trip and two more wake-ups per repaint. A gauge's few pixels travel in the
  // request itself for less.
  qputenv("QT_XCB_NO_MITSHM", "1");
  // Every tick takes several passes of the loop (see qt_timers.h); Qt's own loop makes one poll
  // of a pass, where GLib's prepares, checks and dispatches each of its sources around it.
  qputenv("QT_NO_GLIB", "1");
  // The program takes no arguments, and Qt gets none to interpret either.
  static std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
  static char* qt_argv[] = {program.data(), nullptr};
  static int qt_argc = 1;

  std::unique_ptr<ProgramApplication> app;
  ProgramParts parts;
  try {
    StartupMessages messages;
    app = std::make_unique<ProgramApplication>(qt_argc, qt_argv);
    messages.Release();
    refused_threads.NoteWhenTheLoopRuns();
    // The first events taken end the start-up: the loop's, or those of the last-resort report.
    QMetaObject::invokeMethod(
        app.get(), [] { EndStartUpLimit(); }, Qt::QueuedConnection);
    parts = make_parts();
  } catch (...) {
    // Before the form is built: the last-resort report, on stderr while there is no QApplication.
    ShowLastResort(std::current_exception(),
                   CodeOffset(reinterpret_cast<const void*>(&RunProgram)));
    return 1;
  }
  return RunProgram(std::move(parts));
}

}  // namespace jtx
