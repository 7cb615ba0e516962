#pragma once

#include <QApplication>

#include <exception>
#include <functional>

class QEvent;
class QObject;

namespace jtx {

// The program's QApplication: an exception that escapes the handling of an event while a failure
// handler is set is handed to it, and the loop goes on; otherwise it travels on to the caller.
class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  using FailureHandler = std::function<void(const std::exception_ptr&)>;
  static void SetEventFailureHandler(FailureHandler handler);
};

}  // namespace jtx
