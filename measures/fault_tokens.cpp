/*
 * Reads one word of a faults column into a FaultToken and checks it against what FaultKindNamed
 * and InfoOf know. ReadFaultTokens in the header splits a column at blanks and calls it for each
 * word. A returned text is an error; nothing returned means the token is filled in.
 */
#include "measures/fault_tokens.h"

#include <charconv>
#include <cmath>

#include "plant/characters.h"

namespace jtx {

std::optional<std::string> ReadFaultToken(std::string_view token, bool pumps, FaultToken& out) {
  out = FaultToken{};
  // A view, not a copy: the token is valid only as long as the row's text.
  out.text = token;
  const std::size_t eq = token.find('=');
  const std::string_view name = token.substr(0, eq);
  const bool has_value = eq != std::string_view::npos;
  const std::string_view value = has_value ? token.substr(eq + 1) : std::string_view();
  const std::string shown = QuotedForMessage(token);
  if (!pumps && name == "external") {
    if (has_value) return shown + ": external takes no value";
    return std::nullopt;
  }
  const std::optional<FaultKind> kind = FaultKindNamed(name);
  // A pump's fault in a branch's column, or the reverse, is refused here; `!kind` is tested first
  // because InfoOf needs a kind.
  if (!kind || InfoOf(*kind).per_pump != pumps) {
    return shown + (pumps ? " is not a pump's fault (converter_fault, pump_fails=2, pump_fails=3)"
                          : " is not a fault or disturbance of a branch");
  }
  out.kind = kind;
  if (pumps) {
    if (*kind == FaultKind::kConverterFault) {
      if (has_value) return shown + ": converter_fault takes no value";
      out.pump = 1;
      return std::nullopt;
    }
    if (value != "2" && value != "3") return shown + ": pump_fails is of pump 2 or 3";
    out.pump = static_cast<std::size_t>(value[0] - '0');
    return std::nullopt;
  }
  const FaultInfo& info = InfoOf(*kind);
  if (!info.has_magnitude) {
    if (has_value) return shown + ": " + std::string(info.name) + " takes no value";
    return std::nullopt;
  }
  if (!has_value) return shown + ": " + std::string(info.name) + " needs its magnitude";
  double magnitude = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), magnitude);
  // from_chars reads a leading part and accepts "inf" and "nan", so the whole text must be used up
  // and the result finite: `1.5x` and `inf` are refused.
  if (value.empty() || value.front() == '+' || error != std::errc() ||
      end != value.data() + value.size() || !std::isfinite(magnitude)) {
    return shown + ": the magnitude is not a number";
  }
  if (!MagnitudeFits(*kind, magnitude)) {
    return shown + ": the magnitude is out of the range of " + std::string(info.name);
  }
  out.magnitude = magnitude;
  return std::nullopt;
}

}  // namespace jtx
