/*
 * Next and Value share one position in the arguments, so an option's Value must be asked for
 * before the following Next, which would otherwise take a separate value for an input or option.
 */
#include "rows/run_arguments.h"

namespace jtx {

std::optional<RunArguments::Option> RunArguments::Next(std::vector<std::string>& inputs) {
  while (next_ < args_.size()) {
    const std::string& arg = args_[next_++];
    if (only_inputs_ || arg == "-" || !arg.starts_with("-")) {
      inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_inputs_ = true;
      continue;
    }
    Option option{arg, std::nullopt, arg};
    // Splits at the first "=": `--a=b=c` gives `--a` and `b=c`.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      option.value = arg.substr(eq + 1);
      option.name.resize(eq);
    }
    return option;
  }
  return std::nullopt;
}

std::optional<std::string> RunArguments::Value(const Option& option) {
  if (option.value) return option.value;
  if (next_ >= args_.size()) return std::nullopt;
  return args_[next_++];
}

}  // namespace jtx
