#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "plant/plant.h"

namespace jtx {

// One row of the plant's record: the state after every run up to `t_ms`, with the names of the
// simulator's columns. Texts are views: a row lives no longer than what it was taken from.
struct PlantRow {
  std::uint64_t t_ms = 0;
  std::string_view task;  // the timer whose run the row follows, or "sample"
  std::array<std::int32_t, 3> openings{};
  std::array<double, 3> offsets{};
  std::array<std::string_view, 3> readouts{};
  std::array<std::uint32_t, 3> intervals{};
  std::array<std::int32_t, 3> pumps{};
  std::array<bool, 3> stopped{};
  std::string_view flow;
  std::string_view report;  // of a failed run, else empty
  std::array<std::string_view, 3> targets{};
  // What is active on each branch and on the pumps (FaultTexts), and what each controller saw at
  // its last run (NaN: nothing yet): only of a plant that carries faults.
  std::array<std::string_view, 3> faults{};
  std::string_view pump_faults;
  std::array<double, 3> seen{kNoSeen, kNoSeen, kNoSeen};

  static constexpr double kNoSeen = __builtin_nan("");
};

// The texts of the fault columns of a plant as it stands: each branch's active faults and
// disturbances, space-separated, with their magnitudes where they have one, and "external" while
// its valve is driven from outside ("heat_load=-0.05 valve_stuck external"); the pumps'
// ("pump_fails=2 converter_fault"). Kept here for the rows that view them.
class FaultTexts {
 public:
  void Take(const PlantObjects& plant);
  const std::array<std::string, 3>& Branches() const { return branches_; }
  const std::string& Pumps() const { return pumps_; }

 private:
  std::array<std::string, 3> branches_;
  std::string pumps_;
};

// The row of the plant as its objects hold it now; its fault columns from `faults`, taken of the
// plant's faults, when given.
PlantRow RowOf(const PlantObjects& plant, std::uint64_t t_ms, std::string_view task,
               std::string_view report, const FaultTexts* faults = nullptr);

}  // namespace jtx
