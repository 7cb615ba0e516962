#include "series/trend_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jtx {
namespace {

constexpr std::uint64_t kSecond = 1000;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;

// The round steps of a time axis: seconds, minutes and hours as a clock divides them, then days,
// in 1-2-5 from 100 days on, up to the coarsest that the clock's range holds, so that a few ticks
// fit any span. Each is at most three times the one before.
constexpr std::size_t kStepCount = 52;
constexpr std::array<std::uint64_t, kStepCount> kSteps = [] {
  std::array<std::uint64_t, kStepCount> steps{
      kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
      kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
      kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
      2 * kDay, 5 * kDay,    10 * kDay,   30 * kDay,    50 * kDay,
  };
  std::size_t n = 23;
  for (std::uint64_t days = 100; n < kStepCount; days *= 10) {
    for (std::uint64_t m : {1, 2, 5}) {
      if (n < kStepCount) steps[n++] = m * days * kDay;
    }
  }
  return steps;
}();
static_assert(kSteps.back() == 200'000'000'000 * kDay);
static_assert(std::numeric_limits<std::uint64_t>::max() / kDay < 500'000'000'000);

// How many multiples of `step` lie in [from_ms, to_ms].
std::uint64_t Multiples(std::uint64_t from_ms, std::uint64_t to_ms, std::uint64_t step) {
  const std::uint64_t first = from_ms / step + (from_ms % step != 0 ? 1 : 0);
  const std::uint64_t last = to_ms / step;
  return last < first ? 0 : last - first + 1;
}

void Take(ColumnValue& c, double v) {
  if (std::isnan(v)) return;
  if (std::isnan(c.first)) {
    c.first = c.min = c.max = v;
  } else {
    c.min = std::min(c.min, v);
    c.max = std::max(c.max, v);
  }
  c.last = v;
}

}  // namespace

double TrendColumns::CenterMs(std::size_t c) const {
  const double width = static_cast<double>(to_ms - from_ms) / static_cast<double>(columns.size());
  return static_cast<double>(from_ms) + (static_cast<double>(c) + 0.5) * width;
}

TrendColumns Downsample(const TrendSource& source, std::uint64_t from_ms, std::uint64_t to_ms,
                        std::size_t count) {
  TrendColumns out;
  out.from_ms = from_ms;
  out.to_ms = to_ms;
  if (to_ms <= from_ms) {
    // A moment is drawn as the millisecond it begins, or at the clock's top the one it ends.
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    out.from_ms = from_ms == kTop ? kTop - 1 : from_ms;
    out.to_ms = out.from_ms + 1;
  }
  out.columns.resize(std::max<std::size_t>(count, 1));
  out.before.fill(kNoValue);
  const unsigned __int128 n = out.columns.size();
  const unsigned __int128 span = out.to_ms - out.from_ms;
  source.Visit(out.from_ms, out.to_ms, [&](std::uint64_t t, const TrendEnvelope& e) {
    if (t < out.from_ms) {
      out.before = e.last;
      return;
    }
    // In 128 bits: a span near the clock's range times a few thousand columns does not fit 64.
    const auto c = static_cast<std::size_t>(std::min(n - 1, (t - out.from_ms) * n / span));
    TrendColumns::Column& column = out.columns[c];
    column.sampled = true;
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      // A stretch's first value is not known apart from its swing; its lowest stands in.
      ColumnValue& value = column.values[v];
      Take(value, e.min[v]);
      Take(value, e.max[v]);
      if (!std::isnan(e.last[v])) value.last = e.last[v];
    }
  });
  return out;
}

std::string TimeLabel(std::uint64_t t_ms, std::uint64_t step_ms) {
  const std::uint64_t s = t_ms / kSecond;
  struct Part {
    std::uint64_t value;
    const char* unit;
    std::uint64_t size;
  };
  const Part parts[] = {{s / 86400, "d", kDay},
                        {s / 3600 % 24, "h", kHour},
                        {s / 60 % 60, "min", kMinute},
                        {s % 60, "s", kSecond}};
  // The finest unit the step needs: the step is a whole number of it.
  std::size_t finest = 0;
  while (finest < 3 && step_ms % parts[finest].size != 0) ++finest;
  std::string text;
  for (std::size_t i = 0; i <= finest; ++i) {
    if (parts[i].value == 0) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(parts[i].value);
    text += ' ';
    text += parts[i].unit;
  }
  if (text.empty()) text = std::string("0 ") + parts[finest].unit;
  return text;
}

std::vector<TimeTick> TimeTicks(std::uint64_t from_ms, std::uint64_t to_ms, std::size_t most) {
  std::vector<TimeTick> ticks;
  if (to_ms < from_ms || most == 0) return ticks;
  std::uint64_t step = 0;
  std::uint64_t too_fine = 0;  // the coarsest step with more than `most` ticks
  for (std::uint64_t candidate : kSteps) {
    const std::uint64_t n = Multiples(from_ms, to_ms, candidate);
    if (n == 0) continue;
    if (n <= most) {
      step = candidate;
      break;
    }
    too_fine = candidate;
  }
  // No step has between 1 and `most` (a `most` of 1 can ask that): every so many multiples of
  // the coarsest that has more.
  std::uint64_t stride = 1;
  if (step == 0) {
    if (too_fine == 0) return ticks;  // no whole second within
    step = too_fine;
    const std::uint64_t n = Multiples(from_ms, to_ms, step);
    stride = n / most + (n % most != 0 ? 1 : 0);
  }
  // Counted in steps, not milliseconds: the next tick after the last may lie beyond the clock.
  const std::uint64_t last = to_ms / step;
  for (std::uint64_t k = from_ms / step + (from_ms % step != 0 ? 1 : 0); k <= last; k += stride) {
    ticks.push_back({k * step, TimeLabel(k * step, step)});
  }
  return ticks;
}

}  // namespace jtx
