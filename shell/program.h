#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "plant/regional.h"
#include "tasks/timer.h"

class QScreen;

namespace jtx {

class QtTimerService;

// What the main form is built with.
struct FormContext {
  SystemTimerService& timers;
  ExceptionHandler& errors;
  const FormatSettings& format;
  int logical_dpi;  // of the screen the form opens on; 0 when unknown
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

// The logical resolution of `screen` in dots per inch, rounded; 0 (unknown) without a screen.
int LogicalDpi(const QScreen* screen);

}  // namespace jtx
