/*
 * Checks when DisplayProblem returns a message, with the environment and the attempt to open an X
 * display replaced by lambdas, so the result does not depend on the machine's own display. Each
 * case gives the variables, the answer of the open attempt and the expected text. The X cases need
 * a non-empty DISPLAY and a successful open, while a Wayland display or another named platform
 * passes even though the open attempt would fail.
 */
#include "startup/display_check.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jtx {
namespace {

struct DisplayCase {
  const char* name;
  std::map<std::string, std::string> env;
  bool x_opens;
  const char* problem;  // nullptr: none
};

class DisplayProblemTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayProblemTest, RefusesOnlyWhenNoDisplayCanWork) {
  const DisplayCase& c = GetParam();
  std::vector<std::string> tried;
  const auto getenv = [&c](const char* name) -> const char* {
    const auto it = c.env.find(name);
    // As with the real getenv, an unset variable gives null and an empty one an empty string. The
    // pointers stay valid because the case outlives the call.
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  const auto open = [&](const char* display) {
    tried.push_back(display);
    return c.x_opens;
  };
  const std::optional<std::string> problem = DisplayProblem(getenv, open);
  if (c.problem == nullptr) {
    EXPECT_FALSE(problem.has_value()) << *problem;
  } else {
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, c.problem);
    EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line";
  }
}

// Nothing and EmptyDisplay let the open succeed, so their message can come from the missing
// DISPLAY alone. The case names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayProblemTest,
    ::testing::Values(
        DisplayCase{"Nothing", {}, true, "cannot open a window: no display (DISPLAY is not set)"},
        DisplayCase{"EmptyDisplay",
                    {{"DISPLAY", ""}},
                    true,
                    "cannot open a window: no display (DISPLAY is not set)"},
        DisplayCase{"XOpens", {{"DISPLAY", ":5"}}, true, nullptr},
        DisplayCase{"XRefuses",
                    {{"DISPLAY", ":5"}},
                    false,
                    "cannot open a window: cannot open display \":5\""},
        DisplayCase{"XcbAskedWithoutDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}},
                    true,
                    "cannot open a window: no display (DISPLAY is not set)"},
        DisplayCase{"XcbAskedDisplayRefuses",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":7"}},
                    false,
                    "cannot open a window: cannot open display \":7\""},
        DisplayCase{"WaylandOnly", {{"WAYLAND_DISPLAY", "wayland-0"}}, false, nullptr},
        DisplayCase{"OtherPlatformNamed", {{"QT_QPA_PLATFORM", "offscreen"}}, false, nullptr}),
    [](const ::testing::TestParamInfo<DisplayCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace jtx
