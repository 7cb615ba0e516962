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
};

// The row of the plant as its objects hold it now.
PlantRow RowOf(const PlantObjects& plant, std::uint64_t t_ms, std::string_view task,
               std::string_view report);

}  // namespace jtx
