/*
 * Tests how Downsample reduces a trend to a fixed number of columns and how TimeTicks places and
 * labels time marks. Downsample gets its data through the TrendSource interface, served here from
 * a list in memory. That list must not be empty and must ascend in time, since Span takes its ends
 * and Visit looks at the next element.
 */
#include "history/trend_columns.h"

#include <gtest/gtest.h>

#include <cmath>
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
    // Only temperature 1 is filled in below; the other values stay kNoValue, which is why opening
    // 1 reads back as NaN.
    TrendEnvelope e;
    e.min.fill(kNoValue);
    e.max.fill(kNoValue);
    e.last.fill(kNoValue);
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
      const Stretch& s = stretches_[i];
      // The last stretch before the range is visited too, which supplies the value the range
      // starts from: with from = 1000, the stretch at 500 enters because the next one is at 1000.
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
  // Stretches 1000, 1100 and 1900 end in this column. The middle one gives the 2 and the 9, the
  // outer ones the first and last values.
  const auto& c0 = columns.columns[0].values[kTemperature1];
  EXPECT_EQ(c0.min, 2);
  EXPECT_EQ(c0.max, 9);
  EXPECT_EQ(c0.first, 5);
  EXPECT_EQ(c0.last, 4);
  EXPECT_FALSE(columns.columns[1].sampled);
  EXPECT_TRUE(std::isnan(columns.columns[1].values[kTemperature1].last));
  const auto& c2 = columns.columns[2].values[kTemperature1];
  EXPECT_EQ(c2.min, -1);
  // The stretch at 4000 lies on the boundary and belongs to the next column, so its 8 does not
  // count here.
  EXPECT_EQ(c2.max, 7);
  EXPECT_EQ(c2.last, 6);
  // The span's end falls into the last column.
  EXPECT_EQ(columns.columns[3].values[kTemperature1].last, 8);
  EXPECT_TRUE(std::isnan(columns.columns[3].values[kOpening1].last));
  EXPECT_DOUBLE_EQ(columns.CenterMs(0), 1500);
}

TEST(TimeTicks, RoundStepsWithLabelsForTheSpan) {
  struct Case {
    std::uint64_t from, to;
    std::size_t most;
    std::vector<std::string> labels;
  };
  // Marks fall on multiples of a round step, wide enough to keep within most: from 61 s to 65 s a
  // 1 s step would give five, so 2 s is used. A span that ends before it starts has no marks.
  const Case cases[] = {
      {0, 600000, 6, {"0:00", "2:00", "4:00", "6:00", "8:00", "10:00"}},
      {61000, 65000, 3, {"1:02", "1:04"}},
      {3000000, 4000000, 4, {"0:50", "0:55", "1:00", "1:05"}},
      {3599000, 3601000, 3, {"0:59:59", "1:00:00", "1:00:01"}},
      {0, 30ull * 86400000, 7, {"0 d", "5 d", "10 d", "15 d", "20 d", "25 d", "30 d"}},
      {86400000, 90000000, 3, {"1 d 00:00", "1 d 00:30", "1 d 01:00"}},
      {5000, 4000, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::vector<std::string> labels;
    for (const TimeTick& tick : TimeTicks(c.from, c.to, c.most)) labels.push_back(tick.label);
    EXPECT_EQ(labels, c.labels);
  }
}

}  // namespace
}  // namespace jtx
