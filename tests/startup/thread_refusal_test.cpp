/*
 * Checks ThreadRefusalWatch, which recognises Qt's warning about a thread that could not be
 * started and ends the process with one line and code 1. RefusalReason, the recognition by the
 * message's words, is tested directly; the ending is tested in child processes, with a made-up
 * warning and with a real refusal. Other messages must reach the handler that was installed before
 * the watch.
 */
#include "startup/thread_refusal.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace jtx {
namespace {

// No reason means that the message is not about a refused thread. An empty reason means that it
// is, but that Qt gave no cause.
struct RefusalCase {
  const char* message;
  std::optional<const char*> reason;
};

class RefusalReasonTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalReasonTest, TellsQtsReportOfARefusedThreadByItsWords) {
  const std::optional<QString> reason =
      ThreadRefusalWatch::RefusalReason(QString::fromUtf8(GetParam().message));
  // Whether there is a reason is compared first, as the dereferences below need both to hold a
  // value.
  ASSERT_EQ(reason.has_value(), GetParam().reason.has_value());
  if (reason) {
    EXPECT_EQ(*reason, QString::fromUtf8(*GetParam().reason));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RefusalReasonTest,
    ::testing::Values(
        RefusalCase{"QThread::start: Thread creation error (Resource temporarily unavailable)",
                    "Resource temporarily unavailable"},
        RefusalCase{"QThread::start: Thread creation error (Cannot allocate memory)",
                    "Cannot allocate memory"},
        RefusalCase{"QThread::start: Thread creation error", ""},
        RefusalCase{"QThread::start: Thread stack size error: Invalid argument", std::nullopt},
        RefusalCase{"failed to compile a keymap", std::nullopt}, RefusalCase{"", std::nullopt}));

// A regular expression matched against the child's error output, hence the escaped brackets.
constexpr const char* kRefusedLine =
    "jtx-topeni: cannot start: the system refused to start a thread \\(Resource temporarily "
    "unavailable\\); the limit on processes or on memory is too low\n";

class ThreadRefusalWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadRefusalWatchTest, QtsReportOfARefusedThreadEndsTheProgramWithOneLine) {
  EXPECT_EXIT(
      {
        const ThreadRefusalWatch watch;
        qWarning("QThread::start: Thread creation error (Resource temporarily unavailable)");
        std::_Exit(3);  // Qt would now wait for the thread for ever
      },
      ::testing::ExitedWithCode(1), kRefusedLine);
}

// NoteWhenTheLoopRuns takes effect only once the loop has made a pass, so processEvents has to
// come between it and the warning. Without that pass the line would still say "cannot start".
TEST_F(ThreadRefusalWatchTest, OnceTheLoopHasRunTheLineSaysTheProgramCannotGoOn) {
  EXPECT_EXIT(
      {
        ThreadRefusalWatch watch;
        watch.NoteWhenTheLoopRuns();
        QCoreApplication::processEvents();
        qWarning("QThread::start: Thread creation error (Resource temporarily unavailable)");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1),
      "jtx-topeni: cannot go on: the system refused to start a thread \\(Resource temporarily "
      "unavailable\\)");
}

// The address space has no room for the thread's stack, as under `ulimit -v`.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(ThreadRefusalWatchTest, ARealThreadThatCannotBeStartedEndsTheProgram) {
  // The thread asks for a stack of 1U << 31 bytes, 2 GiB, while the address space is capped at 1
  // << 30, 1 GiB, so the stack cannot be mapped. The cap holds for the rest of the process's life
  // here, which is one more reason for a child.
  EXPECT_EXIT(
      {
        const ThreadRefusalWatch watch;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{1} << 40;
        setrlimit(RLIMIT_AS, &limit);
        QThread thread;
        thread.setStackSize(1U << 31);
        limit.rlim_cur = rlim_t{1} << 30;  // far below what the process has mapped already
        setrlimit(RLIMIT_AS, &limit);
        thread.start();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1), "cannot start: the system refused to start a thread");
}
#endif

TEST(ThreadRefusalWatchPassOnTest, OtherMessagesGoOnToTheHandlerBefore) {
  // Static, so that the lambda can use it without a capture: only a lambda without captures
  // converts to Qt's handler pointer. It therefore outlives a run of the test and is cleared
  // first.
  static std::vector<QString> seen;
  seen.clear();
  const QtMessageHandler outer = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { seen.push_back(text); });
  {
    const ThreadRefusalWatch watch;
    qWarning("failed to compile a keymap");
  }
  // Sent after the watch has gone, which shows that its destructor put the earlier handler back.
  qWarning("after the watch");
  qInstallMessageHandler(outer);
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("failed to compile a keymap"),
                                        QStringLiteral("after the watch")}));
}

}  // namespace
}  // namespace jtx
