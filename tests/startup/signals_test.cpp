/*
 * Checks how quit signals and the start-up limit end the process, and how a signal becomes an
 * ordinary call once the event loop runs. HaltOnQuitSignals and a QuitSignals whose loop has not
 * run yet end the process from the handler; after Listen and a pass of the loop the request goes
 * to the callback instead. Cases that end the process run in a child under EXPECT_EXIT, where the
 * exit code tells the outcomes apart.
 */
#include "startup/signals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/event_loop.h"

namespace jtx {
namespace {

using testing::RunPasses;
using testing::RunUntil;

class QuitSignalBeforeTheLoopTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Whatever comes after the signal must never run: the handler itself ends the process.
[[noreturn]] void Survived() {
  // The code 3 matches no expected exit code, so getting here always fails the test, and the line
  // shows up in its output.
  std::fputs("survived the signal\n", stderr);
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

// Stopping the listener must bring back the immediate halt and not the system's default action,
// which would kill the process without an exit code.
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
    [](const ::testing::TestParamInfo<int>& test) {
      return std::string(test.param == SIGTERM ? "TERM" : test.param == SIGHUP ? "HUP" : "INT");
    });

// Ten sleeps of a second are far more than the limit of 1 s, so only the limit can end the child
// with 1.
TEST(StartUpLimitTest, AStartUpThatDoesNotEndInTimeEndsTheProgramWithOneAndALine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LimitStartUp(1);
        for (int waited = 0; waited < 10; ++waited) sleep(1);  // waiting for what never comes
        Survived();
      },
      ::testing::ExitedWithCode(1),
      "jtx-topeni: cannot start: the start-up has not ended after 1 s\n");
}

// Sleeps past the limit of 1 s. Code 7 belongs to neither the limit nor a quit signal, so it
// proves that the child went on by itself.
TEST(StartUpLimitTest, EndedInTimeItLeavesTheProgramAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LimitStartUp(1);
        EndStartUpLimit();
        sleep(2);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(QuitSignalsGraceTest, ARequestTheLoopNeverTakesHaltsAfterTheGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HaltOnQuitSignals();
        QuitSignals quit([](int) { Survived(); });
        quit.Listen();
        RunPasses(1);
        std::raise(SIGTERM);
        // The user-interface thread is stuck, as where the toolkit waits for a thread that
        // never started: the request is never taken.
        for (unsigned waited = 0; waited < 4 * QuitSignals::kQuitGraceSeconds; ++waited) {
          // Never enters the loop, so the callback cannot run. Four times the grace leaves ample
          // time for the halt, also on a slow machine.
          sleep(1);
        }
        Survived();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitSignalsTest, OnceTheLoopRunsASignalBecomesACallAndTheOldDispositionComesBack) {
  struct sigaction before {};
  // With a null new action sigaction only reads the present one.
  sigaction(SIGHUP, nullptr, &before);
  std::vector<int> seen;
  {
    QuitSignals quit([&seen](int signal) { seen.push_back(signal); });
    ASSERT_TRUE(quit.Installed());
    quit.Listen();
    // Listen only asks for it; the listening itself starts with a pass of the loop.
    EXPECT_FALSE(quit.Listening()) << "listening before the loop has run";
    RunPasses(1);
    ASSERT_TRUE(quit.Listening());
    std::raise(SIGHUP);
    // The handler merely notes the signal, and the callback comes from the loop, so the loop has
    // to run before anything is seen.
    EXPECT_TRUE(RunUntil([&] { return !seen.empty(); }, 2000));
    EXPECT_EQ(seen, std::vector<int>{SIGHUP});
  }
  // Read after the block, since it is the destructor of QuitSignals that restores the disposition.
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace jtx
