/*
 * Checks what a quit signal (SIGTERM, SIGHUP or SIGINT) does before, during and after a listener
 * takes it over. The parameterised cases raise the signal in a death-test child, since the
 * expected outcome is the end of the process with code 0. The last test stays in its own process:
 * there the signal must arrive as a callback from the event loop.
 */
#include "shell/signals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/event_loop.h"

namespace jtx {
namespace {

using testing::RunPasses;
using testing::RunUntil;

class QuitSignalBeforeTheLoopTest : public ::testing::TestWithParam<int> {
 protected:
  // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
  // bare fork, so locks held by other threads of the parent cannot hang it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Whatever comes after the signal must never run: the handler itself ends the process.
[[noreturn]] void Survived() {
  std::fputs("survived the signal\n", stderr);
  // Code 3 fails the expected ExitedWithCode(0); _Exit skips exit handlers and static destructors.
  std::_Exit(3);
}

TEST_P(QuitSignalBeforeTheLoopTest, HaltsAtOnceWithZeroOnceTaken) {
  EXPECT_EXIT(
      {
        HaltOnQuitSignals();
        std::raise(GetParam());
        Survived();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(QuitSignalBeforeTheLoopTest, HaltsAtOnceWhileTheListenerWaitsForTheLoop) {
  EXPECT_EXIT(
      {
        QuitSignals quit([](int) { Survived(); });
        quit.Listen();  // no loop has run since
        std::raise(GetParam());
        Survived();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(QuitSignalBeforeTheLoopTest, HaltsAtOnceOnceTheListenerHasStopped) {
  EXPECT_EXIT(
      {
        HaltOnQuitSignals();
        QuitSignals quit([](int) { Survived(); });
        quit.Listen();
        RunPasses(2);
        quit.StopListening();
        std::raise(GetParam());
        Survived();
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitSignalBeforeTheLoopTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
    [](const ::testing::TestParamInfo<int>& info) {
      return std::string(info.param == SIGTERM ? "TERM" : info.param == SIGHUP ? "HUP" : "INT");
    });

TEST(QuitSignalsTest, OnceTheLoopRunsASignalBecomesACallAndTheOldDispositionComesBack) {
  struct sigaction before {};
  sigaction(SIGHUP, nullptr, &before);
  std::vector<int> seen;
  {
    QuitSignals quit([&seen](int signal) { seen.push_back(signal); });
    ASSERT_TRUE(quit.Installed());
    quit.Listen();
    EXPECT_FALSE(quit.Listening()) << "listening before the loop has run";
    RunPasses(1);
    ASSERT_TRUE(quit.Listening());
    std::raise(SIGHUP);
    // The callback comes from the loop and not from raise() itself, hence the wait of up to 2000
    // ms.
    EXPECT_TRUE(RunUntil([&] { return !seen.empty(); }, 2000));
    EXPECT_EQ(seen, std::vector<int>{SIGHUP});
  }
  // Read only after the inner scope has closed, as the destructor of `quit` is what puts the old
  // handler back.
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace jtx
