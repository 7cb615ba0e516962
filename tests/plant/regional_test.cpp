/*
 * Checks which locale name the environment gives for numbers and which decimal separator a locale
 * name leads to. The name lookup gets its environment through a callback, so those cases never
 * touch the process's own variables. The Czech case does change LOCPATH for a moment, and skips
 * itself when the locale cannot be built.
 */
#include "plant/regional.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace jtx {
namespace {

TEST(NumericLocaleName, FirstNonEmptyOfLcAllLcNumericLang) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "C"},
      {{{"LANG", "cs_CZ.UTF-8"}}, "cs_CZ.UTF-8"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "cs_CZ.UTF-8"}}, "cs_CZ.UTF-8"},
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "cs_CZ.UTF-8"}, {"LANG", "x"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LANG", "sk_SK.UTF-8"}}, "sk_SK.UTF-8"},
  };
  for (const Case& c : cases) {
    // An unset variable comes back as nullptr and one set to "" as an empty string, as with the
    // real getenv, so both ways of having no value are covered.
    const auto getenv = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(NumericLocaleName(getenv), c.expected);
  }
}

TEST(DecimalSeparatorOfLocale, UnknownOrPlainLocalesGiveAPoint) {
  EXPECT_EQ(DecimalSeparatorOfLocale(""), U'.');
  EXPECT_EQ(DecimalSeparatorOfLocale("C"), U'.');
  EXPECT_EQ(DecimalSeparatorOfLocale("POSIX"), U'.');
  EXPECT_EQ(DecimalSeparatorOfLocale("xx_NOWHERE.UTF-8"), U'.');
}

// A Czech locale compiled for this test alone, so that the real lookup is exercised.
TEST(DecimalSeparatorOfLocale, CzechLocaleGivesAComma) {
  if (!std::filesystem::exists("/usr/share/i18n/locales/cs_CZ")) {
    GTEST_SKIP() << "Debian's locales package is not installed";
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("jtx-locale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string command =
      "localedef -i cs_CZ -f UTF-8 '" + (dir / "cs_CZ.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir / "cs_CZ.UTF-8")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef could not build cs_CZ.UTF-8";
  }
  const char* old = std::getenv("LOCPATH");
  // Copied because a later setenv may invalidate the pointer getenv returned; after this, old is
  // only compared with null.
  const std::string saved = old ? old : "";
  setenv("LOCPATH", dir.c_str(), 1);
  const DecimalSeparator czech = DecimalSeparatorOfLocale("cs_CZ.UTF-8");
  // The environment is restored before the expectation, so a failure here cannot leak LOCPATH into
  // later tests.
  if (old) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(czech, U',');
}

}  // namespace
}  // namespace jtx
