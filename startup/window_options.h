#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jtx {

// The window program's command line: the few options it reads, in one table, and nothing else of
// its arguments (a desktop may pass some; they are ignored).
struct WindowOptions {
  bool help = false;
  bool version = false;
  std::optional<std::string> modbus;   // [HOST:]PORT as given, the last one counting
  std::optional<std::string> lesson;   // a lesson file to run on the wall clock
  std::optional<std::string> journal;  // where to keep the journal
  bool instructor = false;             // Modbus clients may switch faults
  bool external_control = false;       // Modbus clients may drive the valves
};

struct ParsedWindowOptions {
  std::optional<WindowOptions> options;  // empty on error
  std::string error;                     // one line naming the bad option or value
};

// `args` without the program's name.
[[nodiscard]] ParsedWindowOptions ParseWindowOptions(const std::vector<std::string>& args);

extern const char* const kWindowUsage;
extern const char* const kWindowVersion;

}  // namespace jtx
