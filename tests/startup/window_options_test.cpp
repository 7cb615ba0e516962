/*
 * Checks ParseWindowOptions, which turns the argument list into either a set of options or one
 * line of error. Unknown arguments are passed over, whereas a known option with a missing or
 * unwanted value, or without the --modbus it depends on, is refused.
 */
#include "startup/window_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace jtx {
namespace {

// The window program reads --help (-h), --version and --modbus, the last --modbus counting, in
// either form; other arguments pass unread.
TEST(WindowOptions, TheFewItReads) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
    std::optional<std::string> modbus;
  };
  // An option that needs a value takes the next argument as it stands: in "--modbus -h" the "-h"
  // is the value and help stays false. The "1502" after the unknown "--bogus" is skipped like any
  // other stray argument.
  const Case cases[] = {
      {{}, false, false, std::nullopt},
      {{"--help"}, true, false, std::nullopt},
      {{"-h"}, true, false, std::nullopt},
      {{"--version"}, false, true, std::nullopt},
      {{"--modbus", "1502"}, false, false, "1502"},
      {{"--modbus=[::1]:1502", "--modbus", "127.0.0.1:1503"}, false, false, "127.0.0.1:1503"},
      {{"--bogus", "1502", "--modbus", "-h"}, false, false, "-h"},
      {{"--bogus", "-x", "--version"}, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedWindowOptions parsed = ParseWindowOptions(c.args);
    // Stops the test before the dereferences below, and prints the parser's own error.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->help, c.help);
    EXPECT_EQ(parsed.options->version, c.version);
    EXPECT_EQ(parsed.options->modbus, c.modbus);
  }
}

// The experiments' options, each in both forms, beside the rest.
TEST(WindowOptions, TheExperimentsOptions) {
  // Mixes "--option value" with "--option=value", and a file name with a space in it must come
  // through whole. The --modbus is needed here, since --instructor and --external-control are
  // refused without it.
  const ParsedWindowOptions parsed =
      ParseWindowOptions({"--lesson", "a b.toml", "--journal=j.jsonl", "--modbus=1502",
                          "--instructor", "--external-control", "--bogus"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->lesson, "a b.toml");
  EXPECT_EQ(parsed.options->journal, "j.jsonl");
  EXPECT_TRUE(parsed.options->instructor);
  EXPECT_TRUE(parsed.options->external_control);
  // Without them nothing is asked for.
  const ParsedWindowOptions plain = ParseWindowOptions({"--modbus", "1502"});
  ASSERT_TRUE(plain.options);
  EXPECT_FALSE(plain.options->lesson || plain.options->journal || plain.options->instructor ||
               plain.options->external_control);
}

// What it reads wrongly is one line naming the option.
TEST(WindowOptions, AMissingOrUnwantedValueIsRefused) {
  // The value check and the dependency check differ: "--instructor=1" is refused for its value
  // although --modbus is given, and plain "--instructor" for the lack of --modbus.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--modbus"}, "--modbus needs a value [HOST:]PORT"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--version=1"}, "--version takes no value"},
      {{"--lesson"}, "--lesson needs a value FILE"},
      {{"--journal"}, "--journal needs a value FILE"},
      {{"--instructor=1", "--modbus", "1502"}, "--instructor takes no value"},
      {{"--instructor"}, "--instructor needs --modbus"},
      {{"--external-control", "--lesson", "x.toml"}, "--external-control needs --modbus"},
  };
  for (const auto& [args, error] : cases) {
    const ParsedWindowOptions parsed = ParseWindowOptions(args);
    // On an error there must be no options at all, so a caller cannot go on with a half-read set.
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, error);
  }
}

}  // namespace
}  // namespace jtx
