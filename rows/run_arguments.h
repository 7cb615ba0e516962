#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jtx {

// The command line of a program that reads runs: its inputs (a name that does not begin with
// "-", "-" for the standard input, and everything after "--") and its options, each with the
// value given after "=" (only of a "--" option) or in the argument after it.
class RunArguments {
 public:
  struct Option {
    std::string name;                  // without its "=value"
    std::optional<std::string> value;  // given after "="
    std::string given;                 // the argument as it was given
  };

  explicit RunArguments(const std::vector<std::string>& args) : args_(args) {}

  // The next option, the inputs before it added to `inputs`; none once every argument is read.
  [[nodiscard]] std::optional<Option> Next(std::vector<std::string>& inputs);
  // The option's value: the one after "=", else the next argument, which it takes; none when
  // there is neither.
  [[nodiscard]] std::optional<std::string> Value(const Option& option);

 private:
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  bool only_inputs_ = false;
};

}  // namespace jtx
