#include "plant/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace jtx {
namespace {

// One reading in a sequence, checked against a fresh conversion of the same text.
struct Step {
  std::string text;
  DecimalSeparator separator;
};

TEST(TargetText, EveryReadingIsTheTextsOwn) {
  // Steady texts, changes, a change back, prefixes of the last text, failures in a row, the
  // separator changing under the same text, and a sign the value keeps.
  const Step steps[] = {
      {"20", U'.'},  {"20", U'.'},  {"21", U'.'},  {"20", U'.'},     {"21", U'.'},
      {"2", U'.'},   {"200", U'.'}, {"20 ", U'.'}, {"abc", U'.'},    {"abc", U'.'},
      {"20", U'.'},  {"", U'.'},    {"20", U'.'},  {"2,5", U'.'},    {"2,5", U','},
      {"2,5", U','}, {"2,5", U'.'}, {"2.5", U'.'}, {"2.5", U','},    {"2.5", U'.'},
      {"-0", U'.'},  {"0", U'.'},   {"-0", U'.'},  {"1e400", U'.'},  {"1e400", U'.'},
      {"2·5", U'·'}, {"2·5", U'.'}, {"2·5", U'·'}, {"1e4999", U'.'},
  };
  TargetText target("20");
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++) + ": '" + step.text + "'");
    target.SetText(step.text);
    const std::optional<Extended> fresh = TryTextToExtended(step.text, step.separator);
    const TargetReading& reading = target.Reading(step.separator);
    ASSERT_EQ(reading.IsNumber(), fresh.has_value());
    if (!fresh) continue;
    EXPECT_EQ(reading.Value(), *fresh);
    EXPECT_EQ(std::signbit(reading.Value()), std::signbit(*fresh));
    EXPECT_EQ(ReadTargetForm(step.text, step.separator), reading.Form());
  }
}

// The one reading is made again only for a new text or separator: the parts it hands out view the
// text it was read from, and stay with it.
TEST(TargetText, TheReadingIsMadeOncePerTextAndSeparator) {
  TargetText target("21,5");
  const TargetReading& first = target.Reading(U',');
  const TargetForm form = first.Form();
  EXPECT_EQ(form.integer_digits.data(), target.Text().data());
  EXPECT_EQ(&target.Reading(U','), &first);
  EXPECT_EQ(target.Reading(U',').Form(), form);
  EXPECT_FALSE(target.Reading(U'.').IsNumber());
  EXPECT_EQ(target.Reading(U',').Value(), 21.5L);

  // The same text written again is no change; a text written over it in place is.
  target.SetText("21,5");
  EXPECT_EQ(target.Reading(U',').Value(), 21.5L);
  target.SetText("31,5");
  EXPECT_EQ(target.Reading(U',').Value(), 31.5L);
  EXPECT_EQ(target.Reading(U',').Form().integer_digits, "31");
}

TEST(TargetText, AgainstAWholeNumberAsTheExtendedComparisonSays) {
  const char* const texts[] = {
      "20",
      "20.5",
      "-0",
      "0",
      "-0.5",
      "-1",
      "-1.5",
      "1e30",
      "-1e30",
      "4611686018427387904",
      "-4611686018427387904.5",
      "19.999999999999999999",
      "9223372036854775807.5",
      "1e-4000",
  };
  const std::int64_t wholes[] = {
      -22, -2, -1, 0, 1, 19, 20, 21, 4611686018427387904, -4611686018427387905};
  for (const char* text : texts) {
    TargetText target(text);
    const TargetReading& reading = target.Reading(U'.');
    ASSERT_TRUE(reading.IsNumber()) << text;
    for (const std::int64_t whole : wholes) {
      const Extended w = static_cast<Extended>(whole);
      const int expected = reading.Value() > w ? 1 : (reading.Value() < w ? -1 : 0);
      EXPECT_EQ(reading.Against(whole), expected) << text << " against " << whole;
    }
  }
}

}  // namespace
}  // namespace jtx
