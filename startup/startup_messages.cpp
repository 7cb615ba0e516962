/*
 * Acts as Qt's message handler while the application object is built, queueing what Qt reports.
 * The constructor installs Handle, Handle queues a message or ends the process, and Release puts
 * the previous handler back and replays the queue. The static instance_ links the plain-function
 * handler to its object.
 */
#include "startup/startup_messages.h"

#include <QMessageLogger>

#include <cstdio>
#include <cstdlib>

#include "shell/program_names.h"

namespace jtx {

StartupMessages::StartupMessages() {
  platform_ = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? QByteArray("xcb")
                                                             : qgetenv("QT_QPA_PLATFORM");
  instance_ = this;
  previous_ = qInstallMessageHandler(&StartupMessages::Handle);
}

StartupMessages::~StartupMessages() {
  Release();
}

void StartupMessages::Release() {
  if (instance_ != this) return;
  qInstallMessageHandler(previous_);
  instance_ = nullptr;
  // The previous handler is back by now, so these messages reach it instead of being pushed onto
  // held_ while the loop walks it.
  for (const Message& m : held_) {
    const QMessageLogger logger(nullptr, 0, nullptr, m.category.c_str());
    switch (m.type) {
      case QtDebugMsg:
        logger.debug("%s", qUtf8Printable(m.text));
        break;
      case QtInfoMsg:
        logger.info("%s", qUtf8Printable(m.text));
        break;
      case QtWarningMsg:
        logger.warning("%s", qUtf8Printable(m.text));
        break;
      default:
        logger.critical("%s", qUtf8Printable(m.text));
        break;
    }
  }
  held_.clear();
}

void StartupMessages::Handle(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
  StartupMessages* self = instance_;
  if (type == QtFatalMsg) {
    // The queue goes unprinted here, since _Exit runs no destructor and so no Release.
    std::fprintf(stderr,
                 "%s: cannot open a window: the window system (Qt platform \"%s\") "
                 "could not be started\n",
                 kProgramName, self != nullptr ? self->platform_.constData() : "?");
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (self != nullptr) {
    self->held_.push_back({type, context.category != nullptr ? context.category : "default", text});
  }
}

}  // namespace jtx
