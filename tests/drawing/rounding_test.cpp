/*
 * Checks that MulDiv gives a * b / c rounded to the nearest integer, with halves going away from
 * zero for either sign.
 */
#include "drawing/rounding.h"

#include <gtest/gtest.h>

namespace jtx {
namespace {

TEST(Rounding, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t a, b, c, expected;
  };
  // 11 * 144 / 96 is 16.5 and gives 17; with one factor negative it gives -17, not -16.
  const Case cases[] = {
      {11, 96, 96, 11},
      {11, 120, 96, 14},
      {11, 144, 96, 17},
      {-11, 144, 96, -17},
      {11, -144, 96, -17},
      {-11, -144, 96, 17},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {7, 1, 3, 2},
      {8, 1, 3, 3},
      {-8, 1, 3, -3},
      {0, 5, 7, 0},
      {6334, 2540, 1000, 16088},
      {16088, 96, 2540, 608},
      {10109, 120, 2540, 478},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

}  // namespace
}  // namespace jtx
