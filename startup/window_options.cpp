/*
 * Turns the argument list into WindowOptions by looking each argument up in one table. The table
 * entry says whether a value belongs to the option and holds the function that stores it. The
 * first malformed option ends the parsing with an error, and rules that join several options are
 * checked once all arguments are read. The help and version texts stand here too.
 */
#include "startup/window_options.h"

#include <functional>
#include <string_view>

#ifndef JTX_VERSION
#error "JTX_VERSION, the project's version, is defined by the build"
#endif

namespace jtx {
namespace {

// Every option the window program reads: its name, whether it takes a value (`--name VALUE` or
// `--name=VALUE`), the text of a missing value, and what it does.
struct Option {
  std::string_view name;
  const char* value;  // how its value is named, or nullptr for none
  std::function<void(WindowOptions&, const std::string&)> apply;
};

// Built on the first call and kept for the program's life, so the parser may hold pointers to its
// entries.
const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--modbus", "[HOST:]PORT", [](WindowOptions& o, const std::string& v) { o.modbus = v; }},
      {"--lesson", "FILE", [](WindowOptions& o, const std::string& v) { o.lesson = v; }},
      {"--journal", "FILE", [](WindowOptions& o, const std::string& v) { o.journal = v; }},
      {"--instructor", nullptr, [](WindowOptions& o, const std::string&) { o.instructor = true; }},
      {"--external-control", nullptr,
       [](WindowOptions& o, const std::string&) { o.external_control = true; }},
      {"--help", nullptr, [](WindowOptions& o, const std::string&) { o.help = true; }},
      {"-h", nullptr, [](WindowOptions& o, const std::string&) { o.help = true; }},
      {"--version", nullptr, [](WindowOptions& o, const std::string&) { o.version = true; }},
  };
  return options;
}

}  // namespace

// Written by hand apart from the table in Options(), so an option added there needs its lines here
// too.
const char* const kWindowUsage =
    "Usage: jtx-topeni [OPTION]...\n"
    "Shows the animated operator screen of a simulated heating plant, in Czech, and simulates\n"
    "the plant behind it. A right click on a valve gauge or a pump, or F2 in a target box,\n"
    "opens the trend of that part of the plant.\n"
    "\n"
    "  --modbus [HOST:]PORT  serve the plant over Modbus TCP at HOST (default 127.0.0.1),\n"
    "                        PORT; Modbus has no authentication\n"
    "  --instructor          with --modbus: clients may switch faults and disturbances and\n"
    "                        set their magnitudes (coils 0-21, holding registers 20-31)\n"
    "  --external-control    with --modbus: clients may drive the valves themselves (coils\n"
    "                        30-32, holding registers 40-42)\n"
    "  --lesson FILE         run the lesson FILE on the wall clock: its targets, faults and\n"
    "                        disturbances at their times, its decimal separator\n"
    "  --journal FILE        write every event of the plant to FILE as it happens, one JSON\n"
    "                        line each, for jtx-topeni-sim --replay\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n"
    "\n"
    "Other arguments are ignored.\n";

const char* const kWindowVersion = "jtx-topeni " JTX_VERSION "\n";

ParsedWindowOptions ParseWindowOptions(const std::vector<std::string>& args) {
  WindowOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first "=" only: "--lesson=a=b" gives the name "--lesson" and the value "a=b".
    // A single-dash argument is left whole, so "-h=1" matches no entry and is ignored.
    if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Option* option = nullptr;
    for (const Option& o : Options()) {
      if (o.name == name) option = &o;
    }
    // Only the unknown argument itself is skipped; the word after it is looked up in its own
    // right.
    if (option == nullptr) continue;
    if (option->value == nullptr) {
      // Tests for the presence of a value, not its text, so "--help=" is refused as well.
      if (value) return {std::nullopt, name + " takes no value"};
      option->apply(options, {});
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        return {std::nullopt, name + " needs a value " + option->value};
      }
      // Takes the next argument whatever it looks like and steps past it: "--lesson --help" names
      // a file "--help" and shows no help.
      value = args[++i];
    }
    option->apply(options, *value);
  }
  // Comes before the checks on the bus, so "--instructor --help" still gives the help. An error
  // met in the loop, as in "--help --lesson", has already returned.
  if (options.help || options.version) return {options, {}};
  // Both mean nothing without a bus, and a plant that did not agree to them keeps them out.
  if (options.instructor && !options.modbus) return {std::nullopt, "--instructor needs --modbus"};
  if (options.external_control && !options.modbus) {
    return {std::nullopt, "--external-control needs --modbus"};
  }
  return {options, {}};
}

}  // namespace jtx
