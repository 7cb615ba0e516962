#include "startup/program_application.h"

#include <utility>

namespace jtx {
namespace {

ProgramApplication::FailureHandler& EventFailureHandler() {
  static ProgramApplication::FailureHandler handler;
  return handler;
}

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // A copy: the handler may be replaced while its report is open.
    const FailureHandler handler = EventFailureHandler();
    if (!handler) throw;
    handler(std::current_exception());
    return false;
  }
}

void ProgramApplication::SetEventFailureHandler(FailureHandler handler) {
  EventFailureHandler() = std::move(handler);
}

}  // namespace jtx
