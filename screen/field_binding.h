#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "screen/control.h"

namespace jtx {

// The control of that designer name, or nullptr.
TControl* FindControl(std::span<TControl* const> controls, std::string_view name);

// A control that is missing, or of another class than its field, is a fault of the description.
[[noreturn]] void MissingControl(std::string_view name);

// The control a field of class T refers to, by its designer name.
template <class T>
T* BindField(std::span<TControl* const> controls, std::string_view name) {
  T* control = dynamic_cast<T*>(FindControl(controls, name));
  if (control == nullptr) MissingControl(name);
  return control;
}

template <class T, std::size_t N>
std::array<T*, N> BindFields(std::span<TControl* const> controls,
                             const std::array<std::string_view, N>& names) {
  std::array<T*, N> fields{};
  for (std::size_t i = 0; i < N; ++i) fields[i] = BindField<T>(controls, names[i]);
  return fields;
}

}  // namespace jtx
