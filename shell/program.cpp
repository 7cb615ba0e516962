#include "shell/program.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/application.h"
#include "shell/display_check.h"
#include "shell/last_resort.h"
#include "shell/locale_watcher.h"
#include "shell/program_application.h"
#include "shell/program_names.h"
#include "shell/qt_timers.h"
#include "shell/signals.h"
#include "shell/startup_messages.h"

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

}  // namespace

int LogicalDpi(const QScreen* screen) {
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 0;
}

int RunProgram(ProgramParts parts) {
  QCoreApplication::setApplicationName(QString::fromUtf8(kProgramName));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(kProgramName));
  // Everything the program says is Czech; assistive technology asks the application for its
  // language. Numbers take their decimal separator from the regional settings, not from this.
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));

  std::unique_ptr<QtTimerService> own_timers;
  QtTimerService* timers = parts.timers;
  if (timers == nullptr) {
    own_timers = std::make_unique<QtTimerService>();
    timers = own_timers.get();
  }
  timers->SetDelivering(false);

  TApplication application;
  application.SetTitle(QString::fromUtf8(kApplicationTitle));
  application.SetIcon(parts.icon);
  application.SetTimerService(timers);

  FormatSettings format;
  format.SetSeparator(parts.read_separator());
  const LocaleWatcher locale_watcher(format, parts.read_separator);

  const QuitSignals quit_signals([&application](int) { application.Terminate(); });

  // Declared last: the form and its timers go first at the end.
  std::unique_ptr<QWidget> form;
  try {
    const FormContext context{*timers, application, format,
                              LogicalDpi(QGuiApplication::primaryScreen())};
    CreateMainForm(parts, context, application, form);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    application.SetMainForm(nullptr);
    if (form != nullptr) form->hide();
    form.reset();
    if (!application.Terminated()) {
      ShowLastResort(error, CodeOffset(reinterpret_cast<const void*>(&CreateMainForm)));
    }
    return 1;
  }

  ProgramApplication::SetEventFailureHandler(
      [&application](const std::exception_ptr& error) { application.ReportEventFailure(error); });
  application.Run();
  ProgramApplication::SetEventFailureHandler(nullptr);

  // Halt: nothing is asked and nothing is saved.
  application.SetShowHint(false);
  if (form != nullptr) form->hide();
  application.SetMainForm(nullptr);
  form.reset();
  return 0;
}

int Main(int argc, char** argv, const std::function<ProgramParts()>& make_parts) {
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
  // The program takes no arguments, and Qt gets none to interpret either.
  static std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
  static char* qt_argv[] = {program.data(), nullptr};
  static int qt_argc = 1;

  StartupMessages messages;
  ProgramApplication app(qt_argc, qt_argv);
  messages.Release();
  return RunProgram(make_parts());
}

}  // namespace jtx
