#pragma once

#include <functional>
#include <optional>
#include <string>

namespace jtx {

// Why no window can be opened, if so; asked before Qt starts, so that a missing display gives a
// plain message instead of Qt's abort. `getenv` reads the environment; `can_open_x` tries an X
// display by name.
std::optional<std::string> DisplayProblem(const std::function<const char*(const char*)>& getenv,
                                          const std::function<bool(const char*)>& can_open_x);
bool CanOpenXDisplay(const char* name);

}  // namespace jtx
