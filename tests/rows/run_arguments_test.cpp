#include "rows/run_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jtx {
namespace {

// Inputs and options as a program that reads runs takes them, each option with its value.
TEST(RunArguments, InputsOptionsAndTheirValues) {
  const std::vector<std::string> args = {"a.csv", "--label=x=y", "-",  "--branch", "2",
                                         "-o",    "--",          "-h", "--",       "--format"};
  RunArguments arguments(args);
  std::vector<std::string> inputs;

  auto label = arguments.Next(inputs);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->name, "--label");
  EXPECT_EQ(label->given, "--label=x=y");
  EXPECT_EQ(arguments.Value(*label), std::optional<std::string>("x=y"));

  auto branch = arguments.Next(inputs);
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->name, "--branch");
  EXPECT_FALSE(branch->value);
  EXPECT_EQ(arguments.Value(*branch), std::optional<std::string>("2"));

  // A value is the next argument whatever it looks like; after "--" all are inputs.
  auto output = arguments.Next(inputs);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->name, "-o");
  EXPECT_EQ(arguments.Value(*output), std::optional<std::string>("--"));
  auto help = arguments.Next(inputs);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->name, "-h");
  EXPECT_FALSE(arguments.Next(inputs));
  EXPECT_EQ(inputs, (std::vector<std::string>{"a.csv", "-", "--format"}));

  // An option at the end has no value to take; "-o=x" is not split.
  const std::vector<std::string> last = {"-o=x", "--width"};
  RunArguments at_end(last);
  auto short_option = at_end.Next(inputs);
  ASSERT_TRUE(short_option);
  EXPECT_EQ(short_option->name, "-o=x");
  auto width = at_end.Next(inputs);
  ASSERT_TRUE(width);
  EXPECT_FALSE(at_end.Value(*width));
}

}  // namespace
}  // namespace jtx
