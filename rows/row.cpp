/*
 * Flattens the plant's live objects into one record row. FaultTexts first composes the fault
 * columns into strings it owns, then RowOf copies the numbers and points the row's views at those
 * strings. The next Take on the same FaultTexts rewrites them, so finish with earlier rows first.
 */
#include "rows/row.h"

#include <charconv>
#include <optional>

namespace jtx {

void FaultTexts::Take(const PlantObjects& plant) {
  const auto add = [](std::string& text, std::string_view name, std::optional<double> value) {
    if (!text.empty()) text += ' ';
    text += name;
    if (!value) return;
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room.
    char number[32];
    const auto end = std::to_chars(number, number + sizeof number, *value).ptr;
    text += '=';
    text.append(number, end);
  };
  for (std::size_t i = 0; i < 3; ++i) branches_[i].clear();
  pumps_.clear();
  const auto external = [&] {
    if (plant.outside == nullptr) return;
    for (std::size_t i = 0; i < 3; ++i) {
      if (plant.outside->external[i]) add(branches_[i], "external", std::nullopt);
    }
  };
  // A plant without faults can still have valves driven from outside.
  if (plant.faults == nullptr) return external();
  const PlantFaults& faults = *plant.faults;
  for (const FaultInfo& info : kFaults) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (!FaultExists(info.kind, i) || !faults.Active(info.kind, i)) continue;
      if (!info.per_pump) {
        add(branches_[i], info.name,
            info.has_magnitude ? std::optional(faults.Magnitude(info.kind, i)) : std::nullopt);
      } else if (info.kind == FaultKind::kPumpFails) {
        // Pumps count from 1: i = 1 gives "pump_fails=2".
        add(pumps_, info.name, static_cast<double>(i + 1));
      } else {
        add(pumps_, info.name, std::nullopt);
      }
    }
  }
  external();
}

PlantRow RowOf(const PlantObjects& plant, std::uint64_t t_ms, std::string_view task,
               std::string_view report, const FaultTexts* faults) {
  PlantRow row;
  row.t_ms = t_ms;
  row.task = task;
  // Unlike `outside` and `faults`, these pointers are not checked and must all be set.
  for (std::size_t i = 0; i < 3; ++i) {
    row.openings[i] = plant.valves[i]->Progress();
    row.offsets[i] = *plant.offsets[i];
    row.readouts[i] = plant.readouts[i]->Text();
    row.intervals[i] = plant.periods[i]->Interval();
    row.pumps[i] = plant.pumps[i]->Progress();
    row.stopped[i] = plant.stopped[i]->Visible();
    row.targets[i] = plant.targets[i]->Text();
  }
  row.flow = plant.flow->Text();
  row.report = report;
  if (faults != nullptr) {
    for (std::size_t i = 0; i < 3; ++i) row.faults[i] = faults->Branches()[i];
    row.pump_faults = faults->Pumps();
  }
  // Depends on the plant, not on the `faults` argument; otherwise the values stay NaN.
  if (plant.faults != nullptr) row.seen = plant.faults->seen;
  return row;
}

}  // namespace jtx
