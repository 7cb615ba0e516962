#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace jtx {

// The plant's values as a trend shows them, all as numbers: a value that is missing at a moment
// (a target that is not a number, the flow before its first update, a failure that did not
// happen) is NaN.
enum TrendValue : std::size_t {
  kTemperature1,  // the branch temperature, degrees Celsius
  kTemperature2,
  kTemperature3,
  kTarget1,  // the target's value
  kTarget2,
  kTarget3,
  kOpening1,  // valve openings, percent
  kOpening2,
  kOpening3,
  kPump1,  // pump gauges, percent
  kPump2,
  kPump3,
  kFlow,        // percent
  kValveThird,  // the valve total / 3, percent
  kFailed1,     // 1 where a run of the branch's valve controller failed
  kFailed2,
  kFailed3,
  kSeen1,  // what the branch's controller saw, only while a sensor fault makes it differ
  kSeen2,
  kSeen3,
  kTrendValueCount
};

using TrendValues = std::array<double, kTrendValueCount>;

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The values over a stretch of time: the lowest, the highest and the last of each. A single
// moment has all three alike.
struct TrendEnvelope {
  TrendValues min;
  TrendValues max;
  TrendValues last;
};

// Where a trend's values come from: the recorder of the running plant, or a file read back.
class TrendSource {
 public:
  virtual ~TrendSource() = default;
  // The first and the last moment held, in milliseconds of plant time; none while empty.
  virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> Span() const = 0;
  // Calls `visit` in time order for the stretches that make up [from_ms, to_ms] at the finest
  // resolution held there, each with the time it ends at; the last stretch before `from_ms`
  // comes first, where there is one, so that a line can enter the span.
  using Visitor = std::function<void(std::uint64_t t_ms, const TrendEnvelope& values)>;
  virtual void Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const = 0;
};

}  // namespace jtx
