#include "series/trend_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace jtx {
namespace {

// Stretches at given times, each with its lowest, highest and last temperature of branch 1.
class Stretches : public TrendSource {
 public:
  struct Stretch {
    std::uint64_t t;
    double low, high, last;
  };
  explicit Stretches(std::vector<Stretch> s) : stretches_(std::move(s)) {}
  std::optional<std::pair<std::uint64_t, std::uint64_t>> Span() const override {
    return std::make_pair(stretches_.front().t, stretches_.back().t);
  }
  void Visit(std::uint64_t from, std::uint64_t to, const Visitor& visit) const override {
    TrendEnvelope e;
    e.min.fill(kNoValue);
    e.max.fill(kNoValue);
    e.last.fill(kNoValue);
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
      const Stretch& s = stretches_[i];
      const bool entering =
          s.t < from && (i + 1 == stretches_.size() || stretches_[i + 1].t >= from);
      if ((s.t < from && !entering) || s.t > to) continue;
      e.min[kTemperature1] = s.low;
      e.max[kTemperature1] = s.high;
      e.last[kTemperature1] = s.last;
      visit(s.t, e);
    }
  }

 private:
  std::vector<Stretch> stretches_;
};

// Each column holds the swing of the stretches that end in it, whatever their number; the
// stretch before the span is kept apart; a column nothing ends in is marked as such.
TEST(Downsample, EachColumnHoldsTheSwingWithinIt) {
  const Stretches source({{500, 1, 1, 1},
                          {1000, 5, 5, 5},
                          {1100, 2, 9, 3},
                          {1900, 4, 4, 4},
                          {3500, -1, 7, 6},
                          {4000, 8, 8, 8},
                          {9000, 0, 0, 0}});
  const TrendColumns columns = Downsample(source, 1000, 5000, 4);  // 1 s a column
  ASSERT_EQ(columns.columns.size(), 4u);
  EXPECT_EQ(columns.before[kTemperature1], 1);
  const auto& c0 = columns.columns[0].values[kTemperature1];
  EXPECT_EQ(c0.min, 2);
  EXPECT_EQ(c0.max, 9);
  EXPECT_EQ(c0.first, 5);
  EXPECT_EQ(c0.last, 4);
  EXPECT_FALSE(columns.columns[1].sampled);
  EXPECT_TRUE(std::isnan(columns.columns[1].values[kTemperature1].last));
  const auto& c2 = columns.columns[2].values[kTemperature1];
  EXPECT_EQ(c2.min, -1);
  EXPECT_EQ(c2.max, 7);
  EXPECT_EQ(c2.last, 6);
  // The span's end falls into the last column.
  EXPECT_EQ(columns.columns[3].values[kTemperature1].last, 8);
  EXPECT_TRUE(std::isnan(columns.columns[3].values[kOpening1].last));
  EXPECT_DOUBLE_EQ(columns.CenterMs(0), 1500);
}

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kDay = 86400000;

TEST(TimeTicks, RoundStepsWithLabelsForTheSpan) {
  struct Case {
    std::uint64_t from, to;
    std::size_t most;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0, 600000, 6, {"0 min", "2 min", "4 min", "6 min", "8 min", "10 min"}},
      {61000, 65000, 3, {"1 min 2 s", "1 min 4 s"}},
      {3000000, 4000000, 4, {"50 min", "55 min", "1 h", "1 h 5 min"}},
      {3599000, 3601000, 3, {"59 min 59 s", "1 h", "1 h 1 s"}},
      {0, 7200000, 5, {"0 min", "30 min", "1 h", "1 h 30 min", "2 h"}},
      {0, 86400000, 5, {"0 h", "6 h", "12 h", "18 h", "1 d"}},
      {0, 30ull * 86400000, 7, {"0 d", "5 d", "10 d", "15 d", "20 d", "25 d", "30 d"}},
      {86400000, 90000000, 3, {"1 d", "1 d 30 min", "1 d 1 h"}},
      {5000, 4000, 3, {}},
      // Beyond 30 days in 1-2-5 days, to the clock's end, and exact there.
      {0, 315000000000000, 6, {"0 d", "1000000 d", "2000000 d", "3000000 d"}},
      {0, kTop, 3, {"0 d", "100000000000 d", "200000000000 d"}},
      {kTop - 3000,
       kTop,
       3,
       {"213503982334 d 14 h 25 min 49 s", "213503982334 d 14 h 25 min 50 s",
        "213503982334 d 14 h 25 min 51 s"}},
      // One tick asked for where no step has just one: the first of the finest step's.
      {10 * kDay, 20 * kDay, 1, {"10 d"}},
      {0, kTop, 1, {"0 d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::vector<std::string> labels;
    for (const TimeTick& tick : TimeTicks(c.from, c.to, c.most)) labels.push_back(tick.label);
    EXPECT_EQ(labels, c.labels);
  }
}

// Spans from a millisecond to the clock's whole range, and moments, at its start and its end.
struct Span {
  std::uint64_t from, to;
};
constexpr Span kSpans[] = {
    {0, 1},
    {0, kTop},
    {kTop - 1000, kTop},
    {kTop - 1, kTop},
    {0, 1000000000000000},
    {0, 315000000000000},
    {1, kTop - 1},
    {kTop / 3, kTop / 3 * 2},
    {5000, 5000},
    {0, 0},
    {kTop, kTop},
};

// Whatever the span, every stretch in it lands in the column its time falls in, counted exactly
// (the first, the middle and the last), and the columns are as many as asked.
TEST(Downsample, AnySpanOfTheClockIsCutExactly) {
  for (const Span& span : kSpans) {
    for (std::size_t count : {1, 7, 1000}) {
      SCOPED_TRACE(testing::Message() << span.from << ".." << span.to << " in " << count);
      const std::uint64_t middle = span.from + (span.to - span.from) / 2;
      const Stretches source({{span.from, 1, 1, 1}, {middle, 2, 2, 2}, {span.to, 3, 3, 3}});
      const TrendColumns columns = Downsample(source, span.from, span.to, count);
      ASSERT_EQ(columns.columns.size(), count);
      ASSERT_LT(columns.from_ms, columns.to_ms);
      if (span.to > span.from) {
        EXPECT_EQ(columns.from_ms, span.from);
        EXPECT_EQ(columns.to_ms, span.to);
      } else {
        // A moment is its millisecond; at the clock's end, the last one.
        EXPECT_EQ(columns.to_ms - columns.from_ms, 1u);
        EXPECT_TRUE(columns.from_ms == span.from || columns.to_ms == span.from);
      }
      auto at = [&](std::uint64_t t) {
        const unsigned __int128 c = static_cast<unsigned __int128>(t - columns.from_ms) * count /
                                    (columns.to_ms - columns.from_ms);
        return std::min<std::size_t>(static_cast<std::size_t>(c), count - 1);
      };
      std::vector<double> lasts(count, kNoValue);
      lasts[at(span.from)] = 1;
      lasts[at(middle)] = 2;
      lasts[at(span.to)] = 3;
      for (std::size_t c = 0; c < count; ++c) {
        const double last = columns.columns[c].values[kTemperature1].last;
        if (std::isnan(lasts[c])) {
          EXPECT_TRUE(std::isnan(last)) << c;
        } else {
          EXPECT_EQ(last, lasts[c]) << c;
        }
      }
      if (span.to - span.from > 2 && count == 1000) {
        const double middle_column = columns.columns[499].values[kTemperature1].last;
        EXPECT_TRUE(middle_column == 2 || columns.columns[500].values[kTemperature1].last == 2);
      }
    }
  }
}

// Any span gets ticks inside it at even steps, with short labels: never more than asked, and not
// too few either.
TEST(TimeTicks, AnySpanOfTheClockHasAFewTicks) {
  for (const Span& span : kSpans) {
    for (std::size_t most : {1, 2, 3, 6, 12, 100}) {
      SCOPED_TRACE(testing::Message() << span.from << ".." << span.to << " at most " << most);
      const std::vector<TimeTick> ticks = TimeTicks(span.from, span.to, most);
      const std::uint64_t first_second = span.from / 1000 + (span.from % 1000 != 0 ? 1 : 0);
      const std::uint64_t seconds =
          span.to / 1000 < first_second ? 0 : span.to / 1000 - first_second + 1;
      EXPECT_LE(ticks.size(), most);
      EXPECT_GE(ticks.size(), std::min<std::uint64_t>(seconds, std::max<std::size_t>(1, most / 3)));
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].t_ms, span.from);
        EXPECT_LE(ticks[i].t_ms, span.to);
        EXPECT_EQ(ticks[i].t_ms % 1000, 0u);
        if (i > 1) {
          EXPECT_EQ(ticks[i].t_ms - ticks[i - 1].t_ms, ticks[1].t_ms - ticks[0].t_ms);
        }
        if (i > 0) {
          EXPECT_GT(ticks[i].t_ms, ticks[i - 1].t_ms);
        }
        EXPECT_FALSE(ticks[i].label.empty());
        // The longest, at the clock's end: "213503982334 d 23 h 59 min 59 s".
        EXPECT_LE(ticks[i].label.size(), 31u) << ticks[i].label;
      }
    }
  }
}

}  // namespace
}  // namespace jtx
