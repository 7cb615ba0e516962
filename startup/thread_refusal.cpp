/*
 * Watches Qt's messages for the report of a thread that could not be created and ends the process
 * on it. The constructor puts Handle in front of the previous handler, Handle puts each text to
 * RefusalReason and passes the others on, and Release restores the previous handler. loop_ran_,
 * set by a call queued to the event loop, only picks the wording.
 */
#include "startup/thread_refusal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

#include "shell/program_names.h"

namespace jtx {

ThreadRefusalWatch::ThreadRefusalWatch() {
  if (instance_ != nullptr) return;
  instance_ = this;
  previous_ = qInstallMessageHandler(&ThreadRefusalWatch::Handle);
}

ThreadRefusalWatch::~ThreadRefusalWatch() {
  Release();
}

void ThreadRefusalWatch::Release() {
  if (instance_ != this) return;
  qInstallMessageHandler(previous_);
  instance_ = nullptr;
}

void ThreadRefusalWatch::NoteWhenTheLoopRuns() {
  if (instance_ != this) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        // Looks the instance up again on delivery, as the watch may have been released since the
        // call was queued; a captured pointer could dangle.
        if (instance_ != nullptr) instance_->loop_ran_ = true;
      },
      Qt::QueuedConnection);
}

std::optional<QString> ThreadRefusalWatch::RefusalReason(const QString& message) {
  // Qt's words, followed by the system's reason in parentheses.
  static const QString kPrefix = QStringLiteral("QThread::start: Thread creation error");
  if (!message.startsWith(kPrefix)) return std::nullopt;
  QString reason = message.mid(kPrefix.size()).trimmed();
  // A text ending in "error (Out of memory)" gives "Out of memory"; one with nothing after the
  // prefix gives an empty reason, which still counts as a refusal.
  if (reason.startsWith(u'(') && reason.endsWith(u')')) reason = reason.mid(1, reason.size() - 2);
  return reason;
}

void ThreadRefusalWatch::Handle(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
  const ThreadRefusalWatch* self = instance_;
  if (const std::optional<QString> reason = RefusalReason(text)) {
    std::fprintf(stderr,
                 "%s: cannot %s: the system refused to start a thread (%s); the limit on "
                 "processes or on memory is too low\n",
                 kProgramName, self != nullptr && self->loop_ran_ ? "go on" : "start",
                 reason->isEmpty() ? "no reason given" : qUtf8Printable(*reason));
    std::fflush(stderr);
    // Returning would let Qt wait for the thread for ever; nothing can be cleaned up from here.
    std::_Exit(1);
  }
  if (self != nullptr && self->previous_ != nullptr) self->previous_(type, context, text);
}

}  // namespace jtx
