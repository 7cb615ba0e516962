#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plant/faults.h"

namespace jtx {

// The faults columns of a row as the simulator writes them with --faults: for each branch its
// active faults and disturbances, and "external" while its valve is driven from outside; for the
// pumps their faults. Views of the row's texts.
struct RowFaults {
  std::array<std::string_view, 3> branches;
  std::string_view pumps;
};

// One token of a faults column: a fault or disturbance with its magnitude where it has one, or
// the valve driven from outside (no kind). `pump` is 1..3 for a pump's fault.
struct FaultToken {
  std::optional<FaultKind> kind;
  std::optional<double> magnitude;
  std::size_t pump = 0;
  std::string_view text;  // as written
};

// Reads the tokens of a branch's faults column (`heat_load=R`, `sensor_bias=B`, `sensor_noise=S`,
// `sensor_frozen`, `valve_stuck`, `valve_slow=N`, `external`, separated by blanks) or of the
// pumps' (`converter_fault`, `pump_fails=2`, `pump_fails=3`), handing each to `take`. Returns
// what is wrong with the text ("'x' is not ..."), or nothing when every token is one.
template <class Take>
std::optional<std::string> ReadFaultTokens(std::string_view text, bool pumps, Take take);

// The reading of one token; what is wrong with it, or nothing.
std::optional<std::string> ReadFaultToken(std::string_view token, bool pumps, FaultToken& out);

template <class Take>
std::optional<std::string> ReadFaultTokens(std::string_view text, bool pumps, Take take) {
  std::array<bool, kFaultKindCount * 3 + 1> seen{};
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find(' '), text.size());
    FaultToken token;
    if (auto error = ReadFaultToken(text.substr(0, end), pumps, token)) return error;
    // One token a fault: two of the same kind (of the same pump) cannot both be active.
    const std::size_t slot =
        token.kind ? static_cast<std::size_t>(*token.kind) * 3 + (pumps ? token.pump - 1 : 0)
                   : seen.size() - 1;
    if (seen[slot]) return "'" + std::string(token.text) + "' comes twice";
    seen[slot] = true;
    take(token);
    text.remove_prefix(end);
  }
  return std::nullopt;
}

}  // namespace jtx
