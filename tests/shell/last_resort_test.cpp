/*
 * Checks the text built for an exception report and the conversion of a code address into an
 * offset within the program file.
 */
#include "shell/last_resort.h"

#include <gtest/gtest.h>

#include <string>

namespace jtx {
namespace {

struct LastResortCase {
  const char* message;
  const char* second_line;
};

class LastResortTextTest : public ::testing::TestWithParam<LastResortCase> {};

TEST_P(LastResortTextTest, NamesClassModuleAndAddressThenTheMessage) {
  // The address is padded to eight upper-case hex digits. An empty message gets no full stop, yet
  // the first line still ends in a newline.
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
  // Two functions of the program serve as known code addresses. The bound of 0x10000000 tells an
  // offset from a raw address in a program loaded high in memory; null maps to 0.
  const auto here = CodeOffset(reinterpret_cast<const void*>(&LastResortText));
  const auto there = CodeOffset(reinterpret_cast<const void*>(&ModuleName));
  EXPECT_NE(here, 0u);
  EXPECT_NE(here, there);
  EXPECT_LT(here, 0x10000000u) << "not an offset within the file";
  EXPECT_EQ(CodeOffset(nullptr), 0u);
}

}  // namespace
}  // namespace jtx
