#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "series/trend_values.h"

namespace jtx {

// One value over one pixel column: the lowest, highest, first and last it took there, NaN where
// it had none.
struct ColumnValue {
  double min = kNoValue;
  double max = kNoValue;
  double first = kNoValue;
  double last = kNoValue;
};

// A span of plant time cut into pixel columns, each with every value's swing within it. A chart
// draws a column as a stroke from its lowest to its highest value, so a long span stays as
// cheap as its width and still shows every swing.
struct TrendColumns {
  std::uint64_t from_ms = 0;
  std::uint64_t to_ms = 0;
  struct Column {
    bool sampled = false;  // some stretch of the source ends in it
    std::array<ColumnValue, kTrendValueCount> values;
  };
  std::vector<Column> columns;
  // What the source held just before the span, so that a line can enter it; NaN where nothing.
  TrendValues before;

  // The plant time at the middle of column c, in milliseconds.
  double CenterMs(std::size_t c) const;
};

// The columns of [from_ms, to_ms] from `source`, `count` of them (at least 1). Column c holds
// what ends in [from + c * span / count, from + (c + 1) * span / count), the last one the end as
// well, exactly for any span of the clock. A span shorter than a millisecond (to_ms <= from_ms)
// is widened to one.
TrendColumns Downsample(const TrendSource& source, std::uint64_t from_ms, std::uint64_t to_ms,
                        std::size_t count);

// A time axis' ticks: the multiples in [from_ms, to_ms] of the finest round step of plant time
// (1 s, 2 s, 5 s, ... 10 days, 30 days, 50 days, 100 days, and on in 1-2-5 to 2e11 days) of which
// between 1 and `most` fit, each labelled with TimeLabel; where none has (a `most` of 1 can ask
// that), every so many multiples of the coarsest step that has more, at most `most`. At least one
// whenever a whole second lies in the span, at least most / 3 where more than `most` do, and
// none when no whole second does.
struct TimeTick {
  std::uint64_t t_ms;
  std::string label;
};
std::vector<TimeTick> TimeTicks(std::uint64_t from_ms, std::uint64_t to_ms, std::size_t most);
// Plant time since the start with its units, from the largest part that is not 0 down to the
// unit of `step_ms`, parts that are 0 left out: "0 min", "50 min", "1 h 10 min", "1 d 30 min",
// "2 min 10 s", "5 d". No label reads as another: "2 min" is never "2 h".
std::string TimeLabel(std::uint64_t t_ms, std::uint64_t step_ms);

}  // namespace jtx
