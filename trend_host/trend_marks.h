#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace jtx {

// What a trend marks on its time axis besides the plant's values: named stretches of time
// (a fault while it lasts, a branch under external control), named moments (an event of a
// lesson), and the temperature each branch's controller saw next to the true one.
enum class TrendSpanKind { kFault, kControl };

inline constexpr int kWholePlant = -1;  // a mark of no one branch: every chart shows it

struct TrendSpanMark {
  std::uint64_t from_ms = 0;
  std::uint64_t to_ms = kOngoing;  // kOngoing while it lasts
  std::string label;               // UTF-8
  TrendSpanKind kind = TrendSpanKind::kFault;
  int branch = kWholePlant;  // 0..2, or kWholePlant

  static constexpr std::uint64_t kOngoing = std::numeric_limits<std::uint64_t>::max();
};

struct TrendInstantMark {
  std::uint64_t t_ms = 0;
  std::string label;  // UTF-8
  int branch = kWholePlant;
};

struct SeenTemperature {
  std::uint64_t t_ms = 0;
  double celsius = 0;
};

struct TrendMarks {
  std::vector<TrendSpanMark> spans;
  std::vector<TrendInstantMark> instants;
  std::array<std::vector<SeenTemperature>, 3> seen;  // of each branch, in time order
};

// The marks within [from_ms, to_ms] (and the seen temperature just before it, for the line to
// enter); an empty function has none.
using TrendMarksSource = std::function<TrendMarks(std::uint64_t from_ms, std::uint64_t to_ms)>;

}  // namespace jtx
