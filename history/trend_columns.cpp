/*
 * Reduces a trend to a fixed number of pixel columns and lays out the labelled ticks of its time
 * axis. Downsample has the source walk the span and folds each stretch, through Take, into the
 * column where the stretch ends. TimeTicks settles on one step first, then has TimeLabel write
 * each multiple of it. Nothing is kept between calls, and times are plant time in milliseconds
 * throughout.
 */
#include "history/trend_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jtx {
namespace {

constexpr std::uint64_t kSecond = 1000;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;

// Ascending, since TimeTicks takes the first step that fits; the last one is its fallback.
constexpr std::uint64_t kSteps[] = {
    kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 5 * kDay,    10 * kDay,   30 * kDay,    100 * kDay,   1000 * kDay,
};

// Widens the column's swing to include v. NaN is skipped, so a gap neither starts a column's value
// nor disturbs one already there.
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

// With 10 columns over 0 to 1000, column 2 covers 200 to 300 and its middle is 250.
double TrendColumns::CenterMs(std::size_t c) const {
  const double width = static_cast<double>(to_ms - from_ms) / static_cast<double>(columns.size());
  return static_cast<double>(from_ms) + (static_cast<double>(c) + 0.5) * width;
}

TrendColumns Downsample(const TrendSource& source, std::uint64_t from_ms, std::uint64_t to_ms,
                        std::size_t count) {
  TrendColumns out;
  out.from_ms = from_ms;
  // At least one millisecond wide, so that the division by span below is defined.
  out.to_ms = std::max(to_ms, from_ms + 1);
  out.columns.resize(std::max<std::size_t>(count, 1));
  out.before.fill(kNoValue);
  const std::uint64_t n = out.columns.size();
  const std::uint64_t span = out.to_ms - out.from_ms;
  source.Visit(from_ms, to_ms, [&](std::uint64_t t, const TrendEnvelope& e) {
    // This stretch ended before the span, so it belongs to no column and only its last values
    // matter.
    if (t < from_ms) {
      out.before = e.last;
      return;
    }
    // With 10 columns over 0 to 1000, a stretch ending at 250 goes to column 2; one ending at 1000
    // would give 10 and is held to 9.
    const auto c =
        static_cast<std::size_t>(std::min<unsigned __int128>((t - from_ms) * n / span, n - 1));
    TrendColumns::Column& column = out.columns[c];
    column.sampled = true;
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      // A stretch's first value is not known apart from its swing; its lowest stands in.
      ColumnValue& value = column.values[v];
      Take(value, e.min[v]);
      Take(value, e.max[v]);
      // Take has just left the highest value as the last. A stretch with lowest 3, highest 8 and
      // last 5 must leave 5 here.
      if (!std::isnan(e.last[v])) value.last = e.last[v];
    }
  });
  return out;
}

std::string TimeLabel(std::uint64_t t_ms, std::uint64_t step_ms, std::uint64_t to_ms) {
  const std::uint64_t s = t_ms / kSecond;
  const std::uint64_t days = s / 86400;
  const std::uint64_t hours = s / 3600 % 24;
  const std::uint64_t minutes = s / 60 % 60;
  const std::uint64_t seconds = s % 60;
  char text[64];
  // The axis' end picks the form, not t_ms, so the labels of one axis look alike.
  if (to_ms < kHour) {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(seconds));
  } else if (to_ms < kDay) {
    if (step_ms % kMinute == 0) {
      std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 3600),
                    static_cast<unsigned long long>(minutes));
    } else {
      std::snprintf(
          text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
          static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
    }
  } else if (step_ms % kDay == 0) {
    std::snprintf(text, sizeof text, "%llu d", static_cast<unsigned long long>(days));
  } else if (step_ms % kMinute == 0) {
    std::snprintf(text, sizeof text, "%llu d %02llu:%02llu", static_cast<unsigned long long>(days),
                  static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes));
  } else {
    std::snprintf(text, sizeof text, "%llu d %02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(days), static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds));
  }
  return text;
}

std::vector<TimeTick> TimeTicks(std::uint64_t from_ms, std::uint64_t to_ms, std::size_t most) {
  std::vector<TimeTick> ticks;
  if (to_ms < from_ms || most == 0) return ticks;
  std::uint64_t step = kSteps[std::size(kSteps) - 1];
  for (std::uint64_t candidate : kSteps) {
    // Rounded up here and down below, these number the multiples inside the span. For 0 to 60000
    // and most = 7, steps of 1, 2 and 5 s give 61, 31 and 13 ticks; 10 s gives 7 and is taken.
    const std::uint64_t first = (from_ms + candidate - 1) / candidate;
    const std::uint64_t last = to_ms / candidate;
    if (last < first || last - first + 1 <= most) {
      step = candidate;
      break;
    }
  }
  for (std::uint64_t t = (from_ms + step - 1) / step * step; t <= to_ms; t += step) {
    ticks.push_back({t, TimeLabel(t, step, to_ms)});
  }
  return ticks;
}

}  // namespace jtx
