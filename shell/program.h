#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plant/regional.h"
#include "tasks/timer.h"

namespace jtx {

class QtTimerService;

inline constexpr const char* kApplicationTitle = "JTX-topení";
// The desktop file name and the window class.
inline constexpr const char* kProgramName = "jtx-topeni";

// What the main form is built with.
struct FormContext {
  SystemTimerService& timers;
  ExceptionHandler& errors;
  const FormatSettings& format;
  int logical_dpi;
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

// The program's QApplication: an exception that escapes the handling of an event while a failure
// handler is set is handed to it, and the loop goes on; otherwise it travels on to the caller.
class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  using FailureHandler = std::function<void(const std::exception_ptr&)>;
  static void SetEventFailureHandler(FailureHandler handler);
};

// Start-up, event loop and shutdown on an existing QApplication. Returns the exit code: 0 after
// the main form was closed or a quit signal came, 1 after a failure that escaped the start-up,
// which the last-resort report has shown.
int RunProgram(ProgramParts parts);

// The whole program: refuses to start without a display, prepares Qt (no arguments of ours reach
// it, no scaling of its own), builds the QApplication and runs the program.
int Main(int argc, char** argv, const std::function<ProgramParts()>& make_parts);

// The last-resort report's text: "Exception <class> in module <module> at <address>." then a
// line break and the message, with "." added unless it is empty or already ends in ".".
std::string LastResortText(std::string_view class_name, std::string_view module,
                           std::uint32_t address, std::string_view message);
// The program file's name without its folder.
std::string ModuleName();
// Where `code` lies relative to the start of the program file in memory; 0 when unknown.
std::uint32_t CodeOffset(const void* code);

// Why no window can be opened, if so. `getenv` reads the environment; `can_open_x` tries an X
// display by name.
std::optional<std::string> DisplayProblem(const std::function<const char*(const char*)>& getenv,
                                          const std::function<bool(const char*)>& can_open_x);
bool CanOpenXDisplay(const char* name);

}  // namespace jtx
