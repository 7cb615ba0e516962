/*
 * Checks the texts made from target values that a client writes, in tenths or as float32. Fixed
 * cases pin down the spelling, and round trips through TargetRegistersOf show that the plant reads
 * the same value back from the text, for the whole range of tenths and a large sample of floats.
 */
#include "fieldbus/target_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fieldbus/register_map.h"

namespace jtx {
namespace {

// -5 must give "-0,5": the whole part is 0 and carries no sign, so the minus has to be written
// separately.
TEST(TargetText, TenthsWithoutTrailingZeros) {
  const struct {
    std::int16_t tenths;
    const char* text;
  } cases[] = {{215, "21,5"}, {200, "20"},  {-35, "-3,5"}, {-5, "-0,5"},      {5, "0,5"},
               {0, "0"},      {-30, "-3"},  {1, "0,1"},    {32767, "3276,7"}, {-32767, "-3276,7"},
               {100, "10"},   {-100, "-10"}};
  for (const auto& c : cases) EXPECT_EQ(TargetTextOfTenths(c.tenths, U','), c.text) << c.tenths;
  EXPECT_EQ(TargetTextOfTenths(215, U'.'), "21.5");
  EXPECT_EQ(TargetTextOfTenths(-35, U'\u066B'), "-3\u066B5");
}

TEST(TargetText, TenthsReadBackAsWritten) {
  // Starts at -32767 because -32768 is the word for no value.
  for (int v = -32767; v <= 32767; ++v) {
    const std::string text = TargetTextOfTenths(static_cast<std::int16_t>(v), U',');
    ASSERT_EQ(static_cast<std::int16_t>(TargetRegistersOf(text, U',').tenths), v) << text;
  }
}

// The text has the fewest digits that still read back as the same float32, so 0.1f is "0,1" and
// not the longer decimal it really holds. The separator replaces the point in exponent form too.
TEST(TargetText, ShortestFloats) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {21.5f, "21,5"},
      {20.0f, "20"},
      {-3.5f, "-3,5"},
      {0.1f, "0,1"},
      {21.3f, "21,3"},
      {1e20f, "1e+20"},
      {-0.0f, "-0"},
      {1e-45f, "1e-45"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "3,4028235e+38"},
      {1.0000001f, "1,0000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(TargetTextOfFloat(c.value, U','), c.text) << c.value;
  EXPECT_EQ(TargetTextOfFloat(21.5f, U'.'), "21.5");
  EXPECT_EQ(TargetTextOfFloat(0.25f, U'\u066B'), "0\u066B25");
}

// Whatever float a client writes, the plant's reading of the text gives that float again, under
// separators of one and of several bytes.
TEST(TargetText, EveryKindOfFloatReadsBack) {
  std::mt19937 random(20250101);
  // The edges come first: smallest and largest subnormal, smallest normal, largest finite, 1, the
  // float just below 1, one just above 2^24, and -0.
  std::vector<std::uint32_t> patterns = {0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF,
                                         0x3F800000, 0x3F7FFFFF, 0x4B800001, 0x80000000};
  for (int i = 0; i < 200000; ++i) patterns.push_back(random());
  for (DecimalSeparator separator : {U',', U'.', U'\u066B'}) {
    for (std::uint32_t bits : patterns) {
      const float value = std::bit_cast<float>(bits);
      // Random patterns include NaN and infinity, which are refused as written values.
      if (!std::isfinite(value)) continue;
      const std::string text = TargetTextOfFloat(value, separator);
      const TargetRegisters back = TargetRegistersOf(text, separator);
      // Compares bits, so -0 has to come back as -0.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back.value), bits) << text;
    }
  }
}

}  // namespace
}  // namespace jtx
