#include "plant/characters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "plant/numbers.h"

namespace jtx {
namespace {

using namespace std::string_view_literals;

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(b));
    out += hex;
  }
  return out;
}

// The code points at both ends of each sequence length and around the surrogates, with their
// bytes.
struct Encoded {
  char32_t code_point;
  std::string_view bytes;
};

void PrintTo(const Encoded& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<std::uint32_t>(c.code_point);
}

class WellFormed : public testing::TestWithParam<Encoded> {};

TEST_P(WellFormed, DecodesAndIsFoundAsTheSeparator) {
  const Encoded& c = GetParam();
  const auto decoded = DecodeUtf8(c.bytes);
  ASSERT_TRUE(decoded.has_value()) << Hex(c.bytes);
  EXPECT_EQ(decoded->code_point, c.code_point);
  EXPECT_EQ(decoded->length, c.bytes.size());
  EXPECT_EQ(SingleCharacter(c.bytes), c.code_point);
  std::string encoded = "a";
  AppendUtf8(c.code_point, encoded);
  EXPECT_EQ(encoded, "a" + std::string(c.bytes));
  EXPECT_TRUE(IsValidUtf8("a" + std::string(c.bytes) + "b"));
  EXPECT_EQ(TryTextToExtended("1" + std::string(c.bytes) + "5", c.code_point), 1.5L);
  // Cut short, with the rest of the sequence still in memory right after the view.
  for (std::size_t k = 1; k < c.bytes.size(); ++k) {
    EXPECT_FALSE(DecodeUtf8(c.bytes.substr(0, k)).has_value()) << Hex(c.bytes.substr(0, k));
  }
}

const Encoded kBoundaries[] = {
    {U'\0', "\x00"sv},
    {U'\x7F', "\x7F"sv},
    {U'\x80', "\xC2\x80"sv},
    {U'\x7FF', "\xDF\xBF"sv},
    {U'\x800', "\xE0\xA0\x80"sv},
    {U'\xD7FF', "\xED\x9F\xBF"sv},
    {U'\xE000', "\xEE\x80\x80"sv},
    {U'\xFFFF', "\xEF\xBF\xBF"sv},
    {U'\x10000', "\xF0\x90\x80\x80"sv},
    {U'\x10FFFF', "\xF4\x8F\xBF\xBF"sv},
};
INSTANTIATE_TEST_SUITE_P(Boundaries, WellFormed, testing::ValuesIn(kBoundaries));

// Sequences that no character has: each is refused alone and inside a text.
class Malformed : public testing::TestWithParam<std::string_view> {};

TEST_P(Malformed, IsRefused) {
  const std::string_view bytes = GetParam();
  EXPECT_FALSE(DecodeUtf8(bytes).has_value()) << Hex(bytes);
  EXPECT_FALSE(SingleCharacter(bytes).has_value()) << Hex(bytes);
  EXPECT_FALSE(IsValidUtf8(bytes)) << Hex(bytes);
  EXPECT_FALSE(IsValidUtf8("a" + std::string(bytes) + "b")) << Hex(bytes);
}

const std::string_view kSurrogates[] = {
    "\xED\xA0\x80"sv,  // U+D800
    "\xED\xBF\xBF"sv,  // U+DFFF
};
INSTANTIATE_TEST_SUITE_P(Surrogates, Malformed, testing::ValuesIn(kSurrogates));

const std::string_view kOverlong[] = {
    "\xC0\x80"sv,          // U+0000 in two bytes
    "\xC1\xBF"sv,          // U+007F in two bytes
    "\xE0\x80\x80"sv,      // U+0000 in three
    "\xE0\x9F\xBF"sv,      // U+07FF in three
    "\xF0\x80\x80\x80"sv,  // U+0000 in four
    "\xF0\x8F\xBF\xBF"sv,  // U+FFFF in four
};
INSTANTIATE_TEST_SUITE_P(Overlong, Malformed, testing::ValuesIn(kOverlong));

const std::string_view kBeyondU10FFFF[] = {
    "\xF4\x90\x80\x80"sv,      // U+110000
    "\xF7\xBF\xBF\xBF"sv,      // U+1FFFFF
    "\xF8\x88\x80\x80\x80"sv,  // a five-byte form
    "\xFF"sv,                  // a lead byte of no length
};
INSTANTIATE_TEST_SUITE_P(BeyondU10FFFF, Malformed, testing::ValuesIn(kBeyondU10FFFF));

const std::string_view kTruncated[] = {
    "\xC2"sv,
    "\xE0\xA0"sv,
    "\xF0\x90\x80"sv,
    "\xC2\x61"sv,          // cut short by "a"
    "\xE0\xA0\xC2\x80"sv,  // by another lead byte
};
INSTANTIATE_TEST_SUITE_P(Truncated, Malformed, testing::ValuesIn(kTruncated));

const std::string_view kStrayContinuation[] = {
    "\x80"sv,
    "\xBF"sv,
    "\x80\x80"sv,
};
INSTANTIATE_TEST_SUITE_P(StrayContinuation, Malformed, testing::ValuesIn(kStrayContinuation));

TEST(IsValidUtf8, WalksEveryCharacter) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("topen\u00ED 20,5 \u00B0C \u066B \U0001F321"));
  // A bad byte after several good characters of every length.
  EXPECT_FALSE(IsValidUtf8("a\u00ED\u066B\U0001F321\x80"));
  EXPECT_FALSE(IsValidUtf8("a\u00ED\u066B\U0001F321\xC3"));
}

TEST(SingleCharacter, OneWellFormedCodePointOnly) {
  EXPECT_EQ(SingleCharacter(","), U',');
  EXPECT_EQ(SingleCharacter("\u066B"), U'\u066B');
  EXPECT_EQ(SingleCharacter("\U0001F321"), U'\U0001F321');
  for (const char* bad :
       {"", ",,", "\xC3", "\xC0\xAC", "\xED\xA0\x80", "\xF5\x80\x80\x80", "a\xCC\x81"}) {
    EXPECT_FALSE(SingleCharacter(bad).has_value()) << bad;
  }
}

// An error message quotes the value it names on one printable line.
struct QuotedCase {
  std::string_view value;
  std::string_view quoted;
};

class QuotedForMessageTest : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedForMessageTest, StaysOnePrintableLine) {
  EXPECT_EQ(QuotedForMessage(GetParam().value), GetParam().quoted) << Hex(GetParam().value);
}

const QuotedCase kQuoted[] = {
    {""sv, "''"sv},
    {"20,5"sv, "'20,5'"sv},
    {"topení 20 °C"sv, "'topení 20 °C'"sv},
    {"a\nb\r\tc"sv, R"('a\nb\r\tc')"sv},
    {"\x1b[2J"sv, R"('\x1b[2J')"sv},
    {"\0\x7f"sv, R"('\x00\x7f')"sv},
    {"it's \\"sv, R"('it\'s \\')"sv},
    {"\xC2\x85"sv, R"('\u0085')"sv},  // a C1 control
    {"abc\xE2\x80\xAE"
     "def"sv,
     R"('abc\u202edef')"sv},  // right-to-left override
    {"\xEF\xBB\xBF"
     "x"sv,
     R"('\ufeffx')"sv},                         // a byte-order mark
    {"\xFF\xC3("sv, R"('\xff\xc3(')"sv},        // bytes of no character
    {"\xED\xA0\x80"sv, R"('\xed\xa0\x80')"sv},  // an encoded surrogate
};
INSTANTIATE_TEST_SUITE_P(Values, QuotedForMessageTest, testing::ValuesIn(kQuoted));

TEST(QuotedForMessage, CutsALongValueAfterItsLimit) {
  EXPECT_EQ(QuotedForMessage("abcdef", 6), "'abcdef'");
  EXPECT_EQ(QuotedForMessage("abcdefg", 6), "'abcdef'\u2026");
  // Characters are counted, not bytes, and an escape counts as the one character it shows.
  EXPECT_EQ(QuotedForMessage("\u00ED\u00ED\u00ED\n", 3), "'\u00ED\u00ED\u00ED'\u2026");
  EXPECT_EQ(QuotedForMessage("\n\n\n", 2), R"('\n\n')"
                                           "\u2026");
  const std::string megabyte(1 << 20, 'x');
  EXPECT_EQ(QuotedForMessage(megabyte).size(), 80 + 2 + std::string_view("\u2026").size());
}

}  // namespace
}  // namespace jtx
