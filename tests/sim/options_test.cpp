/*
 * Checks how command-line arguments become SimOptions, or an error in place of them. Each test
 * hands ParseSimOptions a list of arguments and looks at the returned pair: `options` is set on
 * success, and `error` holds the text when it is not. The cases cover defaults, both ways of
 * attaching a value, the rounding and limits of numbers, the options that need real time, and
 * separators outside ASCII.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

namespace jtx {
namespace {

// The separator and the sample period stay unset instead of getting a default value, so a caller
// can tell "not given" from a given value and choose its own fallback.
TEST(SimOptions, Defaults) {
  const ParsedOptions parsed = ParseSimOptions({});
  ASSERT_TRUE(parsed.options.has_value());
  const SimOptions& o = *parsed.options;
  EXPECT_EQ(o.duration_ms, 60000u);
  EXPECT_EQ(o.targets, (std::array<std::string, 3>{"20", "20", "20"}));
  EXPECT_FALSE(o.separator.has_value());
  EXPECT_FALSE(o.sample_ms.has_value());
  EXPECT_EQ(o.format, OutputFormat::kCsv);
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.with_targets);
}

TEST(SimOptions, ValuesInBothSpellings) {
  // Mixes "--name=value" with "--name value". Only the first '=' separates the name from its
  // value, so "--target=3=" gives the value "3=", which sets branch 3 to an empty text.
  const ParsedOptions parsed = ParseSimOptions(
      {"--duration=1.2345", "--target", "2=20,5", "--target=3=", "--at", "900:1=abc", "--at",
       "100:2= x=y:z", "--at=900:3=first at 900?", "--decimal-separator", ",", "--sample", "250",
       "--format", "jsonl", "--targets"});
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const SimOptions& o = *parsed.options;
  // 1.2345 s is 1234.5 ms; the part below a millisecond is cut off, not rounded up.
  EXPECT_EQ(o.duration_ms, 1234u);
  EXPECT_EQ(o.targets, (std::array<std::string, 3>{"20", "20,5", ""}));
  ASSERT_EQ(o.events.size(), 3u);
  // Events are ordered by time, not by their place on the command line: given as 900, 100, 900,
  // they come out as 100, 900, 900.
  EXPECT_EQ(o.events[0].at_ms, 100u);
  // Branches count from 1 on the command line and from 0 in the event, so "100:2=" gives 1.
  EXPECT_EQ(o.events[0].branch, 1u);
  // The text is taken as it stands after the first '=': the leading space, the second '=' and the
  // ':' all stay.
  EXPECT_EQ(o.events[0].text, " x=y:z");
  // Equal times keep their command-line order.
  EXPECT_EQ(o.events[1].text, "abc");
  EXPECT_EQ(o.events[2].text, "first at 900?");
  EXPECT_EQ(o.separator, U',');
  EXPECT_EQ(o.sample_ms, 250u);
  EXPECT_EQ(o.format, OutputFormat::kJsonl);
  EXPECT_TRUE(o.with_targets);
}

// Digits may be missing on one side of the point, and fractions of a millisecond are dropped:
// "0.0009" is 0.9 ms and gives 0, "1.99999" gives 1999.
TEST(SimOptions, DurationForms) {
  const struct {
    const char* text;
    std::uint64_t ms;
  } cases[] = {{"0", 0},     {"60", 60000}, {"0.5", 500},        {".5", 500},
               {"2.", 2000}, {"0.0009", 0}, {"86400", 86400000}, {"1.99999", 1999}};
  for (const auto& c : cases) {
    const ParsedOptions parsed = ParseSimOptions({"--duration", c.text});
    ASSERT_TRUE(parsed.options.has_value()) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.options->duration_ms, c.ms) << c.text;
  }
}

// Each case pairs arguments that must be refused with the option the message has to name. Numbers
// take neither a sign, an exponent nor a decimal comma here, and a flag such as --realtime refuses
// a value.
TEST(SimOptions, BadOptionsNameWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* names;
  } cases[] = {
      {{"--bogus", "2"}, "--bogus"},
      {{"--speed", "2"}, "--speed"},  // only in real time
      {{"--modbus", "1502"}, "--modbus"},
      {{"--realtime=1"}, "--realtime"},
      {{"--realtime", "--speed"}, "--speed"},
      {{"--realtime", "--speed", "0.09"}, "--speed"},
      {{"--realtime", "--speed", "1000.01"}, "--speed"},
      {{"--realtime", "--speed", "0"}, "--speed"},
      {{"--realtime", "--speed", "-1"}, "--speed"},
      {{"--realtime", "--speed", "1e2"}, "--speed"},
      {{"--realtime", "--speed", "2,5"}, "--speed"},
      {{"--realtime", "--speed", "."}, "--speed"},
      {{"--realtime", "--speed", "inf"}, "--speed"},
      {{"--realtime", "--modbus", "localhost:1502"}, "--modbus"},
      {{"--realtime", "--modbus", "0"}, "--modbus"},
      {{"--realtime", "--modbus", "127.0.0.1:70000"}, "--modbus"},
      {{"--realtime", "--modbus"}, "--modbus"},
      {{"extra"}, "extra"},
      {{"--duration"}, "--duration"},
      {{"--duration", "-1"}, "--duration"},
      {{"--duration", "1e3"}, "--duration"},
      {{"--duration", "."}, "--duration"},
      {{"--duration", "1,5"}, "--duration"},
      {{"--duration", "99999999999999999999"}, "--duration"},
      {{"--target", "4=20"}, "--target"},
      {{"--target", "0=20"}, "--target"},
      {{"--target", "1"}, "--target"},
      {{"--target", std::string("1=\xC3")}, "--target"},
      {{"--at", "1.5:1=20"}, "--at"},
      {{"--at", "-5:1=20"}, "--at"},
      {{"--at", "500=1:20"}, "--at"},
      {{"--at", "500:4=20"}, "--at"},
      {{"--decimal-separator", ",,"}, "--decimal-separator"},
      {{"--decimal-separator", ""}, "--decimal-separator"},
      {{"--sample", "0"}, "--sample"},
      {{"--sample", "1.5"}, "--sample"},
      {{"--format", "xml"}, "--format"},
      {{"--help=yes"}, "--help"},
      {{"--targets=1"}, "--targets"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = ParseSimOptions(c.args);
    EXPECT_FALSE(parsed.options.has_value()) << c.args[0];
    EXPECT_NE(parsed.error.find(c.names), std::string::npos) << parsed.error;
    // The message must fit on one line, whatever the argument was.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

TEST(SimOptions, RealTime) {
  {
    const ParsedOptions parsed = ParseSimOptions({"--realtime"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_TRUE(parsed.options->realtime);
    EXPECT_FALSE(parsed.options->duration_given) << "no limit unless given";
    EXPECT_EQ(parsed.options->speed, 1.0);
    EXPECT_FALSE(parsed.options->modbus.has_value());
  }
  // The lowest and highest values here, 0.1 and 1000, belong to the accepted range; 0.09 and
  // 1000.01 are refused in the test above.
  const struct {
    const char* speed;
    double value;
  } speeds[] = {{"0.1", 0.1}, {"1000", 1000}, {"2", 2}, {".5", 0.5}, {"10.", 10}, {"1000.0", 1000}};
  for (const auto& c : speeds) {
    // --speed and --modbus stand before --realtime on purpose: whether they are allowed can be
    // decided only once all arguments are read.
    const ParsedOptions parsed = ParseSimOptions(
        {"--speed", c.speed, "--modbus=[::1]:1502", "--duration", "5", "--realtime"});
    ASSERT_TRUE(parsed.options.has_value()) << c.speed << ": " << parsed.error;
    EXPECT_EQ(parsed.options->speed, c.value);
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // not part of the stored address.
    EXPECT_EQ(parsed.options->modbus, (BusAddress{"::1", 1502}));
    EXPECT_TRUE(parsed.options->duration_given);
    EXPECT_EQ(parsed.options->duration_ms, 5000u);
  }
  EXPECT_EQ(ParseSimOptions({"--realtime", "--modbus", "1502"}).options->modbus,
            (BusAddress{"127.0.0.1", 1502}))
      << "the loopback address unless another is named";
}

TEST(SimOptions, OneCharacterSeparatorsOfAnyScript) {
  for (const char* s : {",", ".", "\u066B", "\u00B7"}) {
    const ParsedOptions parsed = ParseSimOptions({"--decimal-separator", s});
    ASSERT_TRUE(parsed.options.has_value()) << s;
  }
  // U+066B takes two bytes in UTF-8 yet counts as one character, so the length is measured in code
  // points and the option holds a char32_t.
  EXPECT_EQ(ParseSimOptions({"--decimal-separator", "\u066B"}).options->separator, U'\u066B');
}

}  // namespace
}  // namespace jtx
