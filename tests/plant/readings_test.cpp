#include "plant/readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "plant/exceptions.h"

namespace jtx {
namespace {

// One reading in a sequence, checked against a fresh conversion of the same text.
struct Step {
  std::string text;
  DecimalSeparator separator;
};

void ExpectReadsAsFresh(TargetReading& reading, const Step& step, int index) {
  const std::optional<Extended> fresh = TryTextToExtended(step.text, step.separator);
  SCOPED_TRACE("step " + std::to_string(index) + ": '" + step.text + "'");
  if (fresh) {
    const Extended value = reading.Read(step.text, step.separator);
    EXPECT_EQ(value, *fresh);
    EXPECT_EQ(std::signbit(value), std::signbit(*fresh));
    return;
  }
  try {
    reading.Read(step.text, step.separator);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), ConvertErrorMessage(step.text));
  }
}

TEST(TargetReadingTest, EveryReadingIsTheTextsOwn) {
  // Steady texts, changes, a change back, prefixes of the last text, failures in a row, the
  // separator changing under the same text, and a sign the value keeps.
  const Step steps[] = {
      {"20", U'.'},    {"20", U'.'},  {"21", U'.'},  {"20", U'.'},  {"21", U'.'},  {"2", U'.'},
      {"200", U'.'},   {"20 ", U'.'}, {"abc", U'.'}, {"abc", U'.'}, {"20", U'.'},  {"", U'.'},
      {"20", U'.'},    {"2,5", U'.'}, {"2,5", U','}, {"2,5", U','}, {"2,5", U'.'}, {"2.5", U'.'},
      {"2.5", U','},   {"2.5", U'.'}, {"-0", U'.'},  {"0", U'.'},   {"-0", U'.'},  {"1e400", U'.'},
      {"1e400", U'.'}, {"2·5", U'·'}, {"2·5", U'.'}, {"2·5", U'·'},
  };
  TargetReading reading;
  int index = 0;
  for (const Step& step : steps) ExpectReadsAsFresh(reading, step, index++);
}

TEST(TargetReadingTest, SameBytesInAnotherStringReadTheSame) {
  TargetReading reading;
  std::string first = "22.5";
  EXPECT_EQ(reading.Read(first, U'.'), 22.5L);
  const std::string second(first);
  first = "9";  // the text first read is gone; its bytes live on in another string
  EXPECT_EQ(reading.Read(second, U'.'), 22.5L);
  EXPECT_EQ(reading.Read(first, U'.'), 9.0L);
}

TEST(TargetReadingTest, TheSameStringChangedInPlaceIsReadAnew) {
  TargetReading reading;
  std::string text = "20";
  EXPECT_EQ(reading.Read(text, U'.'), 20.0L);
  text[1] = '5';  // same object, same address, same length
  EXPECT_EQ(reading.Read(text, U'.'), 25.0L);
  text[1] = 'x';
  EXPECT_THROW(reading.Read(text, U'.'), EConvertError);
  text[1] = '5';
  EXPECT_EQ(reading.Read(text, U'.'), 25.0L);
}

TEST(TemperatureReadingTest, EveryReadingIsTheOffsetsOwn) {
  // Steady, changed, changed back, the two zeros, the edges of a degree, and offsets whose
  // temperature does not fit (each failing every time, the reading before left standing).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double offsets[] = {0.0,  0.0,  0.99,  1.0, 0.99, -0.0,  0.0,  -20.5, -19.5, -19.5,
                            1e19, 1e19, -19.5, nan, nan,  -1e30, 5.25, 5.25,  -25.0};
  TemperatureReading reading;
  int index = 0;
  for (const double offset : offsets) {
    SCOPED_TRACE("step " + std::to_string(index++) + ": offset " + std::to_string(offset));
    std::optional<std::int64_t> fresh;
    try {
      fresh = TruncatedTemperature(offset);
    } catch (const EInvalidOp&) {
    }
    if (fresh) {
      EXPECT_EQ(reading.Read(offset), *fresh);
    } else {
      EXPECT_THROW(reading.Read(offset), EInvalidOp);
    }
  }
}

// A reading stands for a whole span of offsets: every offset read after any other gives its own
// temperature, at the ends of a degree (positive, negative and 0, where truncation turns), within
// a hair of them, for tiny offsets whose sum the extended format rounds, and for large ones.
TEST(TemperatureReadingTest, EveryOffsetAfterAnyOtherReadsItsOwn) {
  std::vector<double> offsets;
  for (const double edge : {-41.0, -22.0, -21.0, -20.0, -19.0, -18.0, 0.0, 1.0, 79.0, 1e9}) {
    for (const double hair : {0.0, 0x1p-60, 0x1p-40, 0x1p-21, 0x1p-20, 0x1p-19, 0.25, 0.5}) {
      offsets.push_back(edge + hair);
      offsets.push_back(edge - hair);
      offsets.push_back(std::nextafter(edge + hair, -1e300));
      offsets.push_back(std::nextafter(edge - hair, 1e300));
    }
  }
  for (const double tiny : {1e-30, -1e-30, 5e-324, -5e-324, 0x1p-64, -0x1p-64, 0.77, -0.01}) {
    offsets.push_back(tiny);
  }
  for (const double first : offsets) {
    TemperatureReading reading;
    const std::int64_t first_value = reading.Read(first);
    ASSERT_EQ(first_value, TruncatedTemperature(first)) << first;
    for (const double next : offsets) {
      ASSERT_EQ(reading.Read(next), TruncatedTemperature(next))
          << "offset " << next << " after " << first;
      reading.Read(first);
    }
  }
}

TEST(BranchReadingTest, EveryOrderIsTheBranchsOwn) {
  // Target and offset steady, each changed alone and changed back, the separator changed, an
  // unusable text, an offset whose temperature does not fit, and both at once (the target's
  // error first).
  struct Case {
    std::string text;
    DecimalSeparator separator;
    double offset;
  };
  const Case cases[] = {
      {"20", U'.', 0.0},
      {"20", U'.', 0.0},
      {"20", U'.', 0.5},
      {"20", U'.', -0.5},
      {"20", U'.', 0.99},
      {"20", U'.', 1.0},
      {"21", U'.', 1.0},
      {"20", U'.', 1.0},
      {"20,5", U',', 0.9},
      {"20,5", U'.', 0.9},
      {"20,5", U',', 0.9},
      {"20,5", U',', 0.0},
      {"x", U'.', 0.0},
      {"x", U'.', 0.0},
      {"20", U'.', 1e19},
      {"20", U'.', 1e19},
      {"x", U'.', 1e19},
      {"-0", U'.', -20.0},
      {"0", U'.', -20.5},
      {"20", U'.', 0.0},
      {"-0.5", U'.', -20.0},
      {"-0.5", U'.', -21.0},
      {"-1", U'.', -21.0},
      {"-1.5", U'.', -21.0},
      {"-1.5", U'.', -22.0},
      {"1e30", U'.', 0.0},
      {"-1e30", U'.', 0.0},
      {"4611686018427387904", U'.', 0.0},
      {"-4611686018427387904.5", U'.', 0.0},
      {"19.999999999999999999", U'.', -1.0},
  };
  BranchReading reading;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(index++) + ": '" + c.text + "' at " +
                 std::to_string(c.offset));
    const std::optional<Extended> target = TryTextToExtended(c.text, c.separator);
    if (!target) {
      EXPECT_THROW(reading.Order(c.text, c.separator, c.offset), EConvertError);
      continue;
    }
    std::optional<Extended> temperature;
    try {
      temperature = static_cast<Extended>(TruncatedTemperature(c.offset));
    } catch (const EInvalidOp&) {
    }
    if (!temperature) {
      EXPECT_THROW(reading.Order(c.text, c.separator, c.offset), EInvalidOp);
      continue;
    }
    const int expected = *target > *temperature ? 1 : (*target < *temperature ? -1 : 0);
    EXPECT_EQ(reading.Order(c.text, c.separator, c.offset), expected);
  }
}

}  // namespace
}  // namespace jtx
