#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "plant/regional.h"
#include "tasks/timer.h"

class QScreen;
class QTranslator;

namespace jtx {

class QtTimerService;
class TApplication;

// What the main form is built with.
struct FormContext {
  SystemTimerService& timers;
  ExceptionHandler& errors;
  const FormatSettings& format;
  int logical_dpi;  // of the screen the form opens on; 0 when unknown
  // Shows the modal report of a request of the user's that cannot be met (the caption is the
  // application title), every time it is asked to; returns once it is closed.
  std::function<void(const QString&)> report;
  // The application, whose error reports of failed runs a journal may hear of.
  TApplication* application = nullptr;
};
using FormFactory = std::function<std::unique_ptr<QWidget>(const FormContext&)>;

struct ProgramParts {
  FormFactory create_form;
  QImage icon;
  // The decimal separator of the user's regional setting; read at start and on a locale change.
  std::function<DecimalSeparator()> read_separator = [] { return UserDecimalSeparator(); };
  // The system timers; the program makes its own when none is given.
  QtTimerService* timers = nullptr;
};

// Start-up, event loop and shutdown on an existing QApplication. Returns the exit code: 0 after
// the main form was closed or a quit signal came while the loop ran, 1 after a failure that
// escaped the start-up (running out of memory included), which the last-resort report has shown.
int RunProgram(ProgramParts parts);

// The whole program: takes the quit signals (until the event loop runs they end the program at
// once with 0), refuses to start without a display or when the system refuses a thread, prepares
// Qt (no arguments of ours reach it, no scaling of its own), builds the QApplication and runs the
// program. A failure before the form is built ends it with 1 after the last-resort report.
int Main(int argc, char** argv, const std::function<ProgramParts()>& make_parts);

// Qt's own texts (the edits' menu, the file dialogs and their questions) in Czech, like the rest
// of the program, from Qt's translation in `folder`; null where it is not there, and the texts
// stay English. Installed until it is destroyed.
std::unique_ptr<QTranslator> InstallQtCzech(const QString& folder);

// The logical resolution of `screen` in dots per inch, rounded; 0 (unknown) without a screen.
int LogicalDpi(const QScreen* screen);

}  // namespace jtx
