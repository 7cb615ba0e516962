#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <optional>

namespace jtx {

// While it watches, a thread that the system refuses to start (too low a limit on processes or
// on address space) ends the program with exit code 1 and one line on stderr. Qt reports the
// refusal and then waits for that thread for ever: in the start-up for the accessibility
// bridge's D-Bus thread, started while the first edit box is built, and while running for a
// thread of its painting pool, which would leave the window frozen. The line says that the
// program cannot start until the event loop has run, and that it cannot go on after. Every other
// message goes on to the handler installed before. One instance at a time.
class ThreadRefusalWatch {
 public:
  ThreadRefusalWatch();
  ~ThreadRefusalWatch();
  ThreadRefusalWatch(const ThreadRefusalWatch&) = delete;
  ThreadRefusalWatch& operator=(const ThreadRefusalWatch&) = delete;

  void Release();
  // The start-up is over once the event loop has taken this. Needs a QApplication.
  void NoteWhenTheLoopRuns();
  bool LoopRan() const { return loop_ran_.load(); }

  // The system's reason, when the message is Qt's report of a thread it could not start.
  static std::optional<QString> RefusalReason(const QString& message);

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

  static inline ThreadRefusalWatch* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  std::atomic<bool> loop_ran_ = false;  // read where Qt reports, on any thread
};

}  // namespace jtx
