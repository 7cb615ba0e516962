/*
 * Checks the final message for an exception that nothing handled: its wording, the code offset it
 * names and where it goes. LastResortText builds the text, ShowLastResort hands it to a box
 * function and turns to stderr when that throws, and the terminate handler takes an exception
 * stopped by a noexcept function to the same stderr text and exit code 1.
 */
#include "startup/last_resort.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace jtx {
namespace {

struct LastResortCase {
  const char* message;
  const char* second_line;
};

class LastResortTextTest : public ::testing::TestWithParam<LastResortCase> {};

TEST_P(LastResortTextTest, NamesClassModuleAndAddressThenTheMessage) {
  // The address is padded to eight upper-case hex digits, so 0x1A2B3C appears as 001A2B3C.
  EXPECT_EQ(LastResortText("EOutOfResources", "jtx-topeni", 0x1A2B3C, GetParam().message),
            std::string("Exception EOutOfResources in module jtx-topeni at 001A2B3C.\n") +
                GetParam().second_line);
}

// Only a final "." keeps another one away here, unlike the report of a failed task.
INSTANTIATE_TEST_SUITE_P(
    Messages, LastResortTextTest,
    ::testing::Values(LastResortCase{"Not enough timers available", "Not enough timers available."},
                      LastResortCase{"done.", "done."}, LastResortCase{"wow!", "wow!."},
                      LastResortCase{"(x)", "(x)."}, LastResortCase{"", ""}));

TEST(CodeOffsetTest, RelativeToTheProgramFile) {
  const auto here = CodeOffset(reinterpret_cast<const void*>(&LastResortText));
  const auto there = CodeOffset(reinterpret_cast<const void*>(&ModuleName));
  EXPECT_NE(here, 0u);
  EXPECT_NE(here, there);
  // An absolute address in a position-independent 64-bit program would normally lie far above this
  // 256 MiB bound.
  EXPECT_LT(here, 0x10000000u) << "not an offset within the file";
  EXPECT_EQ(CodeOffset(nullptr), 0u);
}

TEST(ShowLastResortTest, TheTextGoesToStderrWhenNoBoxCanBeShown) {
  std::string boxed;
  ShowLastResort(std::make_exception_ptr(std::runtime_error("kaputt")), 0x1234,
                 [&boxed](const std::string& text) { boxed = text; });
  EXPECT_EQ(boxed, "Exception Exception in module jtx_startup_tests at 00001234.\nkaputt.");

  ::testing::internal::CaptureStderr();
  ShowLastResort(std::make_exception_ptr(std::bad_alloc()), 0xABCDEF,
                 [](const std::string&) { throw std::bad_alloc(); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "jtx-topeni: Application Error: Exception EOutOfMemory in module jtx_startup_tests at "
            "00ABCDEF.\nOut of memory.\n");
}

// Throws through a function that must not throw, as the toolkit's own code may when memory runs
// out; only the terminate handler sees it.
void Throw() {
  throw std::bad_alloc();
}
// The volatile pointer hides the target from the compiler, which could otherwise see that the
// noexcept function always throws.
void (*volatile g_throw)() = &Throw;
void CallThatMustNotThrow() noexcept {
  g_throw();
}

TEST(LastResortTerminateTest, AnExceptionNothingCanCatchEndsTheProgramWithOneAndTheText) {
  // This style runs the test program afresh for the child. The handler is installed inside the
  // tested statement, so the parent process keeps its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallLastResortTerminate();
        CallThatMustNotThrow();
      },
      ::testing::ExitedWithCode(1),
      "jtx-topeni: Application Error: Exception EOutOfMemory in module jtx_startup_tests at "
      "[0-9A-F]{8}\\.\nOut of memory\\.\n");
}

}  // namespace
}  // namespace jtx
