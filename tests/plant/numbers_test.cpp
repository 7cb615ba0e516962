/*
 * Checks the plant's arithmetic from the text of a target to the offset and the text of a whole
 * number. Reading is tested in two stages: first the form, which splits a text into sign, digits
 * and exponent or rejects it, then the value, which must also fit the extended range. Tables of
 * texts drive both stages, and the PrintTo overloads make a failing row show its text. The later
 * tests cover truncation and the offset increment, where the sum has to be formed in extended
 * precision. They compare exactly, since one early rounding to double can change a whole degree or
 * the last bit of an offset.
 */
#include "plant/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "plant/exceptions.h"

namespace jtx {

// Printed as the parts, for the form table's failures.
void PrintTo(const TargetForm& f, std::ostream* os) {
  *os << (f.negative ? '-' : '+') << " '" << f.integer_digits << "' '" << f.fraction_digits << "' e"
      << f.exponent;
}

namespace {

// Only '-' makes the form negative; the tables write '+' also where the text has no sign. The
// digits are views of string literals, which live as long as the program, so the static tables may
// keep them.
constexpr TargetForm Parts(char sign, std::string_view integer, std::string_view fraction,
                           int exponent) {
  return TargetForm{sign == '-', integer, fraction, exponent};
}
// Converts to an empty optional, so a rejected row reads as such in the tables.
constexpr std::nullopt_t kRejected = std::nullopt;

// The text is a C string and ends at its first zero byte, so a row cannot hold a text with a zero
// byte inside it.
struct FormCase {
  const char* text;
  DecimalSeparator separator;
  std::optional<TargetForm> parts;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would
// print the row as raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class TargetFormTable : public testing::TestWithParam<FormCase> {};

// The comparison covers rejection too: two empty optionals are equal, and an empty one differs
// from any form. Digits are compared as written, so "0000020" must keep its leading zeros.
TEST_P(TargetFormTable, PartsOrRejection) {
  const FormCase& c = GetParam();
  EXPECT_EQ(ReadTargetForm(c.text, c.separator), c.parts) << "'" << c.text << "'";
}

const FormCase kAcceptedForms[] = {
    {" 20 ", U',', Parts('+', "20", "", 0)},
    {"+20", U',', Parts('+', "20", "", 0)},
    {"-5", U',', Parts('-', "5", "", 0)},
    {"2e1", U',', Parts('+', "2", "", 1)},
    {"2e", U',', Parts('+', "2", "", 0)},
    {"20,", U',', Parts('+', "20", "", 0)},
    {",5", U',', Parts('+', "", "5", 0)},
    {",", U',', Parts('+', "", "", 0)},
    {",e", U',', Parts('+', "", "", 0)},
    {"1e600", U',', Parts('+', "1", "", 600)},
    {"20,5", U',', Parts('+', "20", "5", 0)},
    {"20.5", U'.', Parts('+', "20", "5", 0)},
    {"20\u066B5", U'\u066B', Parts('+', "20", "5", 0)},
    {"   -0   ", U'.', Parts('-', "0", "", 0)},
    {"0000020", U'.', Parts('+', "0000020", "", 0)},
    {"-0012,3400", U',', Parts('-', "0012", "3400", 0)},
    {"2E+1", U'.', Parts('+', "2", "", 1)},
    {"200e-1", U'.', Parts('+', "200", "", -1)},
    {"1e+", U'.', Parts('+', "1", "", 0)},
    {"1e-", U'.', Parts('+', "1", "", 0)},
    // The form holds; the value is beyond the extended range.
    {"1e4999", U',', Parts('+', "1", "", 4999)},
    {"1,2e4932", U',', Parts('+', "1", "2", 4932)},
};
// Digits may be missing on either side of the separator, or on both: "," alone is a valid form
// with value zero. An exponent mark with no digits after it, even after its sign, counts as
// exponent 0. Spaces at the ends are dropped from the form.
INSTANTIATE_TEST_SUITE_P(Accepted, TargetFormTable, testing::ValuesIn(kAcceptedForms));

const FormCase kRejectedForms[] = {
    {"", U',', kRejected},
    {" ", U',', kRejected},
    {"abc", U',', kRejected},
    {"- 5", U',', kRejected},
    {"20 5", U',', kRejected},
    {"1 000", U',', kRejected},
    {"20\u00B0", U',', kRejected},
    {"\t20", U',', kRejected},
    {"20\t", U',', kRejected},
    {"20\n", U',', kRejected},
    {"+", U',', kRejected},
    {"-", U',', kRejected},
    {"--5", U',', kRejected},
    {"+-5", U',', kRejected},
    {"20,5", U'.', kRejected},
    {"20.5", U',', kRejected},
    {"1,5,3", U',', kRejected},
    {"e5", U',', kRejected},
    {"1 e5", U',', kRejected},
    {"1e 5", U',', kRejected},
    {"1e+-5", U',', kRejected},
    {"0x10", U'.', kRejected},
    {"inf", U'.', kRejected},
    {"nan", U'.', kRejected},
    {"\uFF12\uFF10", U'.', kRejected},
    // Half of a two-byte separator is not the separator.
    {"20\xD9", U'\u066B', kRejected},
    {"20\xED\xA0\x80\x35", U'\xD800', kRejected},  // a surrogate is no character, nor a separator
    {"%s%n%d", U'.', kRejected},
};
// Only the space is skipped at the ends, not a tab or a line feed, and no space may stand inside
// the number. A sign or an exponent alone is not enough: something must stand before the "e", if
// only the separator. U+066B is the two bytes D9 AB, so D9 alone does not match it. The digits
// have to be ASCII; full-width ones are refused.
INSTANTIATE_TEST_SUITE_P(Rejected, TargetFormTable, testing::ValuesIn(kRejectedForms));

// The exponent's digits are read while its value is below 500: the digit that brings it to 500
// or more is the last one read, and any digit after it is left over.
const FormCase kExponentForms[] = {
    {"1e499", U',', Parts('+', "1", "", 499)},
    {"1e500", U',', Parts('+', "1", "", 500)},
    {"1e5000", U',', kRejected},
    {"1e500 ", U',', Parts('+', "1", "", 500)},
    {"1e5009", U',', kRejected},
    {"1e0500", U',', Parts('+', "1", "", 500)},
    {"1e000000000000000000001", U',', Parts('+', "1", "", 1)},
    {"1e4990", U',', Parts('+', "1", "", 4990)},
    {"1e49999", U',', kRejected},
    {"1e-4999", U',', Parts('+', "1", "", -4999)},
    {"1e-5000", U',', kRejected},
    {"0e4999", U',', Parts('+', "0", "", 4999)},
    {"0e5000", U',', kRejected},
};
// Traced for "1e4990": 4, 49 and 499 are all below 500, so the 0 is read as well and gives 4990.
// For "1e5000" reading stops at 500, and the last 0 is left over and spoils the form. The largest
// exponent that can be read is therefore 4999, from 499 and one more digit. The sign does not
// count towards the limit: "1e-5000" fails in the same way.
INSTANTIATE_TEST_SUITE_P(Exponent, TargetFormTable, testing::ValuesIn(kExponentForms));

// The expected value is extended, so fractions in the rows need the L suffix: 0.1 without it would
// be rounded to double first and would not match.
struct Accepted {
  const char* text;
  DecimalSeparator separator;
  Extended value;
};

void PrintTo(const Accepted& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class AcceptedText : public testing::TestWithParam<Accepted> {};

// Both readers must give the same value, one through an optional and the other directly. The match
// is exact, except that -0 equals 0, so the sign of a zero is not checked here.
TEST_P(AcceptedText, ReadsItsValue) {
  const Accepted& c = GetParam();
  const auto value = TryTextToExtended(c.text, c.separator);
  // Stops the test at a rejected text, because the next line dereferences the optional.
  ASSERT_TRUE(value.has_value()) << "'" << c.text << "'";
  EXPECT_EQ(*value, c.value) << "'" << c.text << "'";
  EXPECT_EQ(TextToExtended(c.text, c.separator), c.value);
}

INSTANTIATE_TEST_SUITE_P(Forms, AcceptedText,
                         testing::Values(Accepted{" 20 ", U',', 20}, Accepted{"+20", U',', 20},
                                         Accepted{"-5", U',', -5}, Accepted{"2e1", U',', 20},
                                         Accepted{"2e", U',', 2}, Accepted{"20,", U',', 20},
                                         Accepted{",5", U',', 0.5L}, Accepted{",", U',', 0},
                                         Accepted{",e", U',', 0}, Accepted{"20,5", U',', 20.5L},
                                         Accepted{"20,0", U',', 20}, Accepted{"20.5", U'.', 20.5L},
                                         Accepted{"0000020", U'.', 20}, Accepted{"2E+1", U'.', 20},
                                         Accepted{"200e-1", U'.', 20}, Accepted{"1e+", U'.', 1},
                                         Accepted{"   -0   ", U'.', 0},
                                         // Another script's decimal mark is one character too.
                                         Accepted{"20\u066B5", U'\u066B', 20.5L}));

// The exponent's digits are read only while its value is below 500; leading zeros count as
// digits that keep it below.
INSTANTIATE_TEST_SUITE_P(Exponent, AcceptedText,
                         testing::Values(Accepted{"1e600", U',', 1e600L},
                                         Accepted{"1e0500", U',', 1e500L},
                                         Accepted{"1e499", U',', 1e499L},
                                         Accepted{"1e-4999", U',', 0},  // too small: zero
                                         Accepted{"0e4999", U',', 0}));

// Correctly rounded, also outside the range where the power of ten is exact.
INSTANTIATE_TEST_SUITE_P(
    Rounding, AcceptedText,
    testing::Values(Accepted{"0,1", U',', 0.1L}, Accepted{"20,1", U',', 20.1L},
                    Accepted{"1234567890123456789e-27", U',', 1234567890123456789e-27L},
                    Accepted{"9,87654321987654321e-400", U',', 9.87654321987654321e-400L},
                    Accepted{"3,3e4931", U',', 3.3e4931L}));

// The digits alone are 1 followed by 5000 zeros, beyond the extended maximum of about 1.19e4932.
// Only together with the exponent do they give 5000 - 4990 = 10, so the reader has to combine
// digit count and exponent before it decides on overflow.
TEST(TextToExtended, ManyDigitsAreNotAnOverflowWhenTheValueFits) {
  const std::string text = "1" + std::string(5000, '0') + "e-4990";
  EXPECT_EQ(TryTextToExtended(text, U'.'), 1e10L);
}

// The smallest normal extended value is about 3.4e-4932 and the smallest denormal about 3.6e-4951.
// 1e-4940 lies between them, so it must neither become zero nor be refused.
TEST(TextToExtended, TinyValuesBecomeDenormal) {
  const auto value = TryTextToExtended("1e-4940", U'.');
  ASSERT_TRUE(value.has_value());
  EXPECT_GT(*value, 0);
  EXPECT_LT(*value, std::numeric_limits<Extended>::min());
}

// Both ways of reading (short texts and long ones) agree on the correctly rounded value.
TEST(TextToExtended, ShortAndLongTextsAgree) {
  // 18446744073709551615 is 2^64 - 1, the largest whole number whose digits fit in 64 bits, and
  // the extended significand has exactly 64 bits. The others include fractions with no exact
  // binary form and values with many zeros.
  const char* texts[] = {"0.1",
                         "20.1",
                         "123456789.123456789",
                         "9999999999999999999",
                         "0.0000000000000000000000000001",
                         "1000000000000000000000000000",
                         "0.000000000000000000033333333333333333333",
                         "18446744073709551615"};
  for (const char* text : texts) {
    // Padding with zeros keeps the value but takes the long way.
    const std::string padded = std::string(text) + (std::string(text).find('.') == std::string::npos
                                                        ? ".000000000000000000000"
                                                        : "000000000000000000000");
    // The C library's reader gives the reference value. It follows the C locale's decimal point,
    // which is '.' unless a program changes it; all the texts here use '.'.
    const Extended expected = strtold(text, nullptr);
    EXPECT_EQ(TryTextToExtended(text, U'.'), expected) << text;
    EXPECT_EQ(TryTextToExtended(padded, U'.'), expected) << padded;
  }
}

// No expected value: each row must fail through both readers.
struct Rejected {
  const char* text;
  DecimalSeparator separator;
};

void PrintTo(const Rejected& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class RejectedText : public testing::TestWithParam<Rejected> {};

// A text fails in the same way whether its form is wrong or its value too large: "1e5000" breaks
// the exponent rule, while "1e4999" is a valid form that overflows. Both raise EConvertError with
// the same wording.
TEST_P(RejectedText, RaisesTheConversionError) {
  const Rejected& c = GetParam();
  EXPECT_FALSE(TryTextToExtended(c.text, c.separator).has_value()) << "'" << c.text << "'";
  try {
    (void)TextToExtended(c.text, c.separator);
    // Reached only if the call above did not throw.
    FAIL() << "accepted '" << c.text << "'";
  } catch (const EConvertError& e) {
    // The text is quoted as it was typed, spaces and control characters included, so the message
    // for "\t20" contains a real tab.
    EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid floating point value");
    EXPECT_STREQ(e.ClassName(), "EConvertError");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RejectedText,
    testing::Values(Rejected{"", U','}, Rejected{" ", U','}, Rejected{"abc", U','},
                    Rejected{"- 5", U','}, Rejected{"20 5", U','}, Rejected{"1 000", U','},
                    Rejected{"20\u00B0", U','}, Rejected{"\t20", U','}, Rejected{"20\t", U','},
                    Rejected{"+", U','}, Rejected{"-", U','}, Rejected{"--5", U','},
                    Rejected{"20.5", U','}, Rejected{"20,5", U'.'}, Rejected{"1,5,3", U','},
                    Rejected{"e5", U','}, Rejected{"20\n", U','}, Rejected{"0x10", U'.'},
                    Rejected{"inf", U'.'}, Rejected{"nan", U'.'}, Rejected{"\uFF12\uFF10", U'.'},
                    Rejected{"%s%n%d", U'.'}));

// Overflow, and the digits the exponent rule leaves unread.
INSTANTIATE_TEST_SUITE_P(Exponent, RejectedText,
                         testing::Values(Rejected{"1e4999", U','}, Rejected{"1e5000", U','},
                                         Rejected{"1e-5000", U','}, Rejected{"0e5000", U','},
                                         Rejected{"1,2e4932", U','}));

// The text is neither escaped nor used as a format: the inner quote and the "%s" come out
// unchanged, and an empty text leaves just the two quotes.
TEST(TextToExtended, MessageKeepsTheTextExactly) {
  EXPECT_EQ(ConvertErrorMessage(""), "'' is not a valid floating point value");
  EXPECT_EQ(ConvertErrorMessage(" "), "' ' is not a valid floating point value");
  EXPECT_EQ(ConvertErrorMessage("a'b%s"), "'a'b%s' is not a valid floating point value");
}

TEST(Trunc, GoesTowardZero) {
  EXPECT_EQ(Trunc(-0.5L), 0);
  EXPECT_EQ(Trunc(19.5L), 19);
  EXPECT_EQ(Trunc(-5.3L), -5);
  EXPECT_EQ(Trunc(66.67L), 66);
  // The accepted range is -2^63 up to 2^63 - 1. The values at its edges need all 64 bits of the
  // extended significand; a double would round 2^63 - 1 up to 2^63, which is already outside.
  EXPECT_EQ(Trunc(0x1p63L - 1), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Trunc(-0x1p63L), std::numeric_limits<std::int64_t>::min());
  // Out of range and NaN raise EInvalidOp rather than return some integer.
  EXPECT_THROW((void)Trunc(0x1p63L), EInvalidOp);
  EXPECT_THROW((void)Trunc(-0x1p63L - 1), EInvalidOp);
  EXPECT_THROW((void)Trunc(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);
}

// One buffer serves all the calls, so each result is compared before the next call may write over
// it. The smallest 64-bit value is the longest text, 19 digits and a sign.
TEST(WholeText, WholeNumbers) {
  WholeTextBuffer buffer;
  EXPECT_EQ(WholeText(-3, buffer), "-3");
  EXPECT_EQ(WholeText(0, buffer), "0");
  EXPECT_EQ(WholeText(7, buffer), "7");
  EXPECT_EQ(WholeText(100, buffer), "100");
  // Truncation to an integer drops the sign of a negative zero, so "-0" never appears.
  EXPECT_EQ(WholeText(Trunc(-0.0L), buffer), "0");
  EXPECT_EQ(WholeText(std::numeric_limits<std::int64_t>::min(), buffer), "-9223372036854775808");
}

TEST(TruncatedTemperature, ExtendedSumDecidesCloseCases) {
  EXPECT_EQ(TruncatedTemperature(-0.5), 19);
  // Near 20 extended values lie 2^-59 apart and doubles 2^-48. The sum 20 - 2^-54 therefore stays
  // below 20 in extended and truncates to 19, whereas in double it would round to 20.
  EXPECT_EQ(TruncatedTemperature(-0x1p-54), 19);
  EXPECT_EQ(TruncatedTemperature(-25.3), -5);
  const double below_one = 1 - 0x1p-53;
  EXPECT_EQ(TruncatedTemperature(below_one), 20);
  // The same sum in double rounds up to the next whole degree.
  volatile double twenty = 20;
  // The volatile operand keeps the sum from being worked out at compile time. It shows that the
  // case above does tell the two precisions apart.
  EXPECT_EQ(static_cast<std::int64_t>(twenty + below_one), 21);
}

TEST(TruncatedTemperature, IsTheWholePartOfTheExtendedSum) {
  // Offsets at, and one to a few steps of either precision beside, every whole temperature
  // from -40 to 40, and far out, where the sum in doubles rounds.
  std::vector<double> offsets{0x1p51, -0x1p51, 0x1p52, -0x1p52, 0x1p53 + 2, 1e18, -1e18};
  for (int k = -40; k <= 40; ++k) {
    const double at = k - 20.0;
    offsets.push_back(at);
    // The steps straddle what extended can still tell apart. At offset 0, 20 - 2^-60 lies midway
    // between two extended values and rounds to the even one, 20, while 20 - 2^-54 gives 19.
    for (const double step : {0x1p-60, 0x1p-54, 0x1p-53, 0x1p-52, 0x1p-40, 0.5}) {
      offsets.push_back(at + step);
      offsets.push_back(at - step);
    }
    double up = at;
    double down = at;
    for (int i = 0; i < 3; ++i) {
      // Moves by single double steps. Beside offset 0 these are the smallest denormals, which
      // vanish in the extended sum, so the result there is 20 on both sides.
      up = std::nextafter(up, 1e300);
      down = std::nextafter(down, -1e300);
      offsets.push_back(up);
      offsets.push_back(down);
    }
  }
  for (const double offset : offsets) {
    // The reference widens the offset before adding; adding in double and widening afterwards
    // would keep the error.
    const Extended sum = 20.0L + static_cast<Extended>(offset);
    EXPECT_EQ(TruncatedTemperature(offset), static_cast<std::int64_t>(sum))
        << std::hexfloat << offset;
  }
  // 1e19 is above 2^63, about 9.22e18, so it cannot be returned, while the 1e18 tested above still
  // can.
  for (const double offset : {1e19, -1e19, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW((void)TruncatedTemperature(offset), EInvalidOp) << offset;
  }
}

TEST(TruncOffset, IsTheWholePartOfTheExtendedValue) {
  // Unlike TruncatedTemperature this adds no 20, so 0.99 and -0.99 both give 0. The double next
  // below 2^63 is 2^63 - 1024, the largest that fits; -2^63 itself still fits.
  for (const double offset : {0.0, -0.0, 0.99, -0.99, -1.0, 1e-300, 12345.678, -0x1p62, 0x1p62,
                              std::nextafter(0x1p63, 0.0), -0x1p63}) {
    EXPECT_EQ(TruncOffset(offset), Trunc(static_cast<Extended>(offset))) << offset;
  }
  for (const double offset : {0x1p63, -0x1p64, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(TruncOffset(offset), EInvalidOp) << offset;
  }
}

TEST(AddOffsetIncrement, RoundsOnceFromExtended) {
  double offset = 0;
  // An opening adds (opening - 50) / 100: here -0.5, then -0.38, -0.26 and -0.16. Each result goes
  // into the next call, so the last value, -1.2999999999999998, depends on every rounding before
  // it.
  offset = AddOffsetIncrement(offset, 0);
  EXPECT_EQ(offset, -0.5);
  offset = AddOffsetIncrement(offset, 12);
  EXPECT_EQ(offset, -0.88);
  offset = AddOffsetIncrement(offset, 24);
  EXPECT_EQ(offset, -1.14);
  offset = AddOffsetIncrement(offset, 34);
  EXPECT_EQ(offset, -1.2999999999999998);

  // Plain double arithmetic lands on the neighbour.
  volatile double d = -0.88;
  // Here the quotient is rounded to double and then the sum once more. These two roundings give
  // -1.1400000000000001 where the single one above gives -1.14.
  volatile double step = (24 - 50) / 100.0;
  EXPECT_EQ(d + step, -1.1400000000000001);
}

TEST(AddOffsetIncrement, EveryOpeningAddsWhatTheX87UnitDividesAtRunTime) {
  // The whole scale's increments are divided by the compiler; openings off the scale at run time.
  for (std::int32_t opening = -3; opening <= 103; ++opening) {
    volatile Extended numerator = static_cast<Extended>(opening - 50);
    volatile Extended hundred = 100.0L;
    // volatile makes the division happen at run time in extended, which gives a reference
    // independent of any constant the compiler has worked out.
    const Extended increment = numerator / hundred;
    // The offsets stress the final rounding. At 2^52 the next double up is 1 away, so opening 103
    // (+0.53) moves the offset to 2^52 + 1 and opening 60 (+0.1) leaves it as it was. 1e-300
    // survives only at opening 50, where the increment is zero.
    for (const double offset : {0.0, -0.88, 0.7700000000000002, 1e-300, -123456.789, 0x1p52}) {
      const double expected = static_cast<double>(static_cast<Extended>(offset) + increment);
      EXPECT_EQ(AddOffsetIncrement(offset, opening), expected) << opening << " " << offset;
    }
  }
}

// The end positions add +0.5 and -0.5, which binary holds exactly, so 40 runs reach 20 with no
// error at all. At 50 the increment is zero and the offset must come back bit for bit, or a
// half-open valve would let the temperature drift.
TEST(AddOffsetIncrement, FullRunsAreExactAndHalfOpenHolds) {
  double up = 0, down = 0;
  for (int i = 0; i < 40; ++i) {
    up = AddOffsetIncrement(up, 100);
    down = AddOffsetIncrement(down, 0);
  }
  EXPECT_EQ(up, 20.0);
  EXPECT_EQ(down, -20.0);
  EXPECT_EQ(AddOffsetIncrement(-1.14, 50), -1.14);
}

}  // namespace
}  // namespace jtx
