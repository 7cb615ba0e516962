/*
 * Finds controls by exact, case-sensitive name in a linear scan, the first match winning, and
 * reports failed bindings as std::logic_error.
 */
#include "screen/field_binding.h"

#include <stdexcept>
#include <string>

namespace jtx {

TControl* FindControl(std::span<TControl* const> controls, std::string_view name) {
  for (TControl* control : controls) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

void MissingControl(std::string_view name) {
  throw std::logic_error("form description: missing control " + std::string(name));
}

}  // namespace jtx
