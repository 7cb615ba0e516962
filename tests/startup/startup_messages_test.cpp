/*
 * Checks that Qt's log messages are held back while a StartupMessages lives and go on, in order,
 * to the handler installed before it, at Release or at the latest when it is destroyed. Record is
 * installed first and stands for that earlier handler.
 */
#include "startup/startup_messages.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jtx {
namespace {

Q_LOGGING_CATEGORY(TestCategory, "jtx.test")

struct Seen {
  QtMsgType type;
  std::string category;
  QString text;
  bool operator==(const Seen&) const = default;
};

// Global because a Qt message handler is a plain function and cannot carry state.
std::vector<Seen> seen;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The category may be null, and a std::string must not be made from a null pointer.
  seen.push_back({type, context.category != nullptr ? context.category : "", text});
}

// The one line and the exit code of a fatal message are checked on the real program
// (e2e_xvfb.sh).
TEST(StartupMessagesTest, HoldsMessagesBackAndPassesThemOnInOrder) {
  seen.clear();
  const QtMessageHandler before = qInstallMessageHandler(&Record);
  {
    StartupMessages messages;
    qWarning("no theme");
    qCInfo(TestCategory, "font cache");
    qCritical("plugin");
    EXPECT_TRUE(seen.empty()) << "passed on while the application was being built";
    messages.Release();
    EXPECT_EQ(seen, (std::vector<Seen>{{QtWarningMsg, "default", "no theme"},
                                       {QtInfoMsg, "jtx.test", "font cache"},
                                       {QtCriticalMsg, "default", "plugin"}}));
    qWarning("after");
    EXPECT_EQ(seen.size(), 4u) << "not passed on at once after Release";
    messages.Release();
    EXPECT_EQ(seen.size(), 4u) << "a second Release passed something on again";
  }
  {
    // Never released, so the destructor has to pass the message on; it is counted after the block.
    const StartupMessages messages;
    qWarning("held to the end");
  }
  ASSERT_EQ(seen.size(), 5u) << "lost when never released";
  EXPECT_EQ(seen.back().text, QStringLiteral("held to the end"));
  qInstallMessageHandler(before);
}

}  // namespace
}  // namespace jtx
