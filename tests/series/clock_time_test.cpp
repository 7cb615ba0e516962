#include "series/clock_time.h"

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "series/trend_columns.h"

namespace jtx {
namespace {

constexpr std::uint64_t kMinute = 60000;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;

// Reads a label of TimeLabel back: "1 d 2 h 30 min 5 s" is 95405000 ms. None where a part is not
// a number followed by one of the units, or a unit comes twice or out of order.
std::optional<std::uint64_t> ReadBack(const std::string& label) {
  std::istringstream in(label);
  std::uint64_t total = 0;
  std::uint64_t value = 0;
  std::string unit;
  std::uint64_t previous = ~std::uint64_t{0};
  bool any = false;
  while (in >> value >> unit) {
    std::uint64_t size = 0;
    if (unit == "d") size = kDay;
    if (unit == "h") size = kHour;
    if (unit == "min") size = kMinute;
    if (unit == "s") size = 1000;
    if (size == 0 || size >= previous) return std::nullopt;
    previous = size;
    total += value * size;
    any = true;
  }
  if (!any || !in.eof()) return std::nullopt;
  return total;
}

// Every label reads back as its own time whatever the span it was made for: the 10-minute view's
// "2 min" is never the hour view's "2 h". The readout's seconds are exact too.
TEST(TimeLabel, EveryLabelReadsBackAsItsTime) {
  const std::uint64_t steps[] = {1000, 5000, 30000, kMinute, 10 * kMinute, kHour, 6 * kHour, kDay};
  for (std::uint64_t step : steps) {
    for (std::uint64_t k : {0, 1, 2, 7, 59, 60, 61, 143, 1440, 100000}) {
      const std::uint64_t t = k * step;
      const std::string label = TimeLabel(t, step);
      SCOPED_TRACE(label);
      EXPECT_EQ(ReadBack(label), t);
    }
  }
  EXPECT_EQ(TimeLabel(0, 1000), "0 s");
  EXPECT_EQ(TimeLabel(0, kHour), "0 h");
  EXPECT_EQ(TimeLabel(2 * kMinute, kMinute), "2 min");
  EXPECT_EQ(TimeLabel(2 * kHour, 10 * kMinute), "2 h");
  EXPECT_EQ(TimeLabel(3723000, 1000), "1 h 2 min 3 s");
}

class ClockTicksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    if (tz != nullptr) saved_ = tz;
    setenv("TZ", "Europe/Prague", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_;
};

std::vector<std::string> Labels(const std::vector<TimeTick>& ticks) {
  std::vector<std::string> labels;
  for (const TimeTick& tick : ticks) labels.push_back(tick.label);
  return labels;
}

// 2025-06-03 21:47:10 in Prague (UTC+2).
constexpr std::int64_t kStart = 1748980030000;

// Ticks at round moments of the local clock, not of plant time: a plant started at 21:47:10 gets
// its ticks at 21:50, 22:00 ...; a span across midnight carries the date on the first tick and on
// the first of the new day; steps of days are dates at local midnight.
TEST_F(ClockTicksTest, RoundMomentsOfTheLocalClock) {
  struct Case {
    std::uint64_t from, to;
    std::size_t most;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0, 10 * kMinute, 6, {"21:48", "21:50", "21:52", "21:54", "21:56"}},
      {0, 50000, 6, {"21:47:10", "21:47:20", "21:47:30", "21:47:40", "21:47:50", "21:48:00"}},
      {0, kHour, 4, {"22:00", "22:15", "22:30", "22:45"}},
      {0, 4 * kHour, 5, {"3. 6. 22:00", "23:00", "4. 6. 00:00", "01:00"}},
      {0, 3 * kDay, 4, {"4. 6.", "5. 6.", "6. 6."}},
      {5000, 4000, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::vector<TimeTick> ticks = ClockTicks(c.from, c.to, c.most, kStart);
    EXPECT_EQ(Labels(ticks), c.labels);
    for (const TimeTick& tick : ticks) {
      EXPECT_GE(tick.t_ms, c.from);
      EXPECT_LE(tick.t_ms, c.to);
    }
  }
  // The ticks stand where their moments are: 22:00 is 12 min 50 s after the start.
  const std::vector<TimeTick> hour = ClockTicks(0, kHour, 4, kStart);
  ASSERT_FALSE(hour.empty());
  EXPECT_EQ(hour[0].t_ms, 770000u);
}

// Across the change to winter time the ticks keep their true moments and say so: the hour after
// 02:00 summer time is 02:00 again.
TEST_F(ClockTicksTest, DaylightSavingTimeShowsAsItIs) {
  // 2025-10-26 01:30 CEST, an hour and a half before the clocks go back.
  constexpr std::int64_t kBefore = 1761435000000;
  EXPECT_EQ(Labels(ClockTicks(0, 3 * kHour, 4, kBefore)),
            (std::vector<std::string>{"02:00", "02:00", "03:00"}));
  EXPECT_EQ(UtcOffsetSeconds(kBefore), 7200);
  EXPECT_EQ(UtcOffsetSeconds(kBefore + 3 * kHour), 3600);
}

TEST_F(ClockTicksTest, TheMomentInFullAndForSpreadsheets) {
  EXPECT_EQ(ClockText(kStart), "3. 6. 2025 21:47:10");
  EXPECT_EQ(IsoTime(kStart, false), "2025-06-03 21:47:10");
  EXPECT_EQ(IsoTime(kStart, true), "2025-06-03T21:47:10+02:00");
  // In winter the same moment of UTC is an hour earlier on the local clock.
  EXPECT_EQ(IsoTime(kStart + 200 * kDay, true), "2025-12-20T20:47:10+01:00");
}

}  // namespace
}  // namespace jtx
