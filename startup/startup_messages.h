#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace jtx {

// Holds back Qt's messages while the QApplication is built: a fatal one (no platform could be
// started) becomes one line on stderr and exit code 1 instead of an abort; the rest are passed on
// to the handler that was installed before, in their order, at Release or destruction. One
// instance at a time.
class StartupMessages {
 public:
  StartupMessages();
  ~StartupMessages();
  StartupMessages(const StartupMessages&) = delete;
  StartupMessages& operator=(const StartupMessages&) = delete;

  void Release();

 private:
  struct Message {
    QtMsgType type;
    std::string category;
    QString text;
  };

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

  static inline StartupMessages* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QByteArray platform_;
  std::vector<Message> held_;
};

}  // namespace jtx
