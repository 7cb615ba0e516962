#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace jtx {

// While it watches, a thread that the system refuses to start (too low a limit on processes or
// on address space) ends the program with exit code 1 and one line on stderr. Qt reports the
// refusal and then waits for that thread for ever: the accessibility bridge's D-Bus thread,
// started while the first edit box is built, would leave the start-up hanging. Every other
// message goes on to the handler installed before. One instance at a time.
class ThreadRefusalWatch {
 public:
  ThreadRefusalWatch();
  ~ThreadRefusalWatch();
  ThreadRefusalWatch(const ThreadRefusalWatch&) = delete;
  ThreadRefusalWatch& operator=(const ThreadRefusalWatch&) = delete;

  void Release();
  // Releases on the event loop's first pass, when the start-up is over. Needs a QApplication.
  void ReleaseOnceTheLoopRuns();

  // The system's reason, when the message is Qt's report of a thread it could not start.
  static std::optional<QString> RefusalReason(const QString& message);

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

  static inline ThreadRefusalWatch* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace jtx
