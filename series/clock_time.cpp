#include "series/clock_time.h"

#include <time.h>

#include <array>
#include <limits>

namespace jtx {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Round steps of the local clock, each at most three times the one before.
constexpr std::array<std::int64_t, 24> kClockSteps{
    kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 5 * kDay,    10 * kDay,   30 * kDay,    90 * kDay,    270 * kDay,
};

// The local time of the moment; false where the system cannot tell it.
bool Local(std::int64_t epoch_ms, tm& out) {
  const std::int64_t s = epoch_ms >= 0 ? epoch_ms / 1000 : -((-epoch_ms + 999) / 1000);
  const time_t t = static_cast<time_t>(s);
  return localtime_r(&t, &out) != nullptr;
}

std::string Format(const char* format, const tm& local) {
  char text[64];
  const std::size_t n = strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

// "3. 6." without the leading zeros strftime would give.
std::string Date(const tm& local) {
  return std::to_string(local.tm_mday) + ". " + std::to_string(local.tm_mon + 1) + ".";
}

bool SameDay(const tm& a, const tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

}  // namespace

std::int64_t UtcOffsetSeconds(std::int64_t epoch_ms) {
  tm local{};
  return Local(epoch_ms, local) ? local.tm_gmtoff : 0;
}

std::vector<TimeTick> ClockTicks(std::uint64_t from_ms, std::uint64_t to_ms, std::size_t most,
                                 std::int64_t start_epoch_ms) {
  std::vector<TimeTick> ticks;
  // The clock's moments as signed milliseconds: far enough for any run of the window program.
  constexpr auto kFar = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 4);
  if (to_ms < from_ms || most == 0 || to_ms > kFar || start_epoch_ms < 0 ||
      start_epoch_ms > static_cast<std::int64_t>(kFar)) {
    return ticks;
  }
  const auto from = start_epoch_ms + static_cast<std::int64_t>(from_ms);
  const auto to = start_epoch_ms + static_cast<std::int64_t>(to_ms);
  // Round in the local clock as it stands at the span's start; a change of the offset within
  // the span (daylight saving time) shifts the later ticks by it, and their labels say so.
  const std::int64_t shift = UtcOffsetSeconds(from) * 1000;
  auto multiples = [&](std::int64_t step) {
    const std::int64_t first = (from + shift + step - 1) / step;
    const std::int64_t last = (to + shift) / step;
    return last < first ? std::int64_t{0} : last - first + 1;
  };
  std::int64_t step = 0;
  for (std::int64_t candidate : kClockSteps) {
    const std::int64_t n = multiples(candidate);
    if (n == 0) continue;
    step = candidate;
    if (static_cast<std::uint64_t>(n) <= most) break;
  }
  if (step == 0) return ticks;
  std::int64_t stride = 1;
  if (const std::int64_t n = multiples(step); static_cast<std::uint64_t>(n) > most) {
    stride = (n + static_cast<std::int64_t>(most) - 1) / static_cast<std::int64_t>(most);
  }
  tm first{};
  tm last{};
  const bool crosses = Local(from, first) && Local(to, last) && !SameDay(first, last);
  tm before{};
  bool have_before = false;
  for (std::int64_t k = (from + shift + step - 1) / step; k * step - shift <= to; k += stride) {
    const std::int64_t at = k * step - shift;
    tm local{};
    if (!Local(at, local)) continue;
    std::string label;
    if (step >= kDay) {
      label = Date(local);
    } else {
      label = Format(step < kMinute ? "%H:%M:%S" : "%H:%M", local);
      if (crosses && (!have_before || !SameDay(before, local))) label = Date(local) + " " + label;
    }
    before = local;
    have_before = true;
    ticks.push_back({static_cast<std::uint64_t>(at - start_epoch_ms), label});
  }
  return ticks;
}

std::string ClockText(std::int64_t epoch_ms) {
  tm local{};
  if (!Local(epoch_ms, local)) return "?";
  return Date(local) + " " + std::to_string(local.tm_year + 1900) + " " + Format("%H:%M:%S", local);
}

std::string IsoTime(std::int64_t epoch_ms, bool offset) {
  tm local{};
  if (!Local(epoch_ms, local)) return {};
  std::string text = Format(offset ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", local);
  if (offset) {
    const long minutes = local.tm_gmtoff / 60;
    const long away = minutes < 0 ? -minutes : minutes;
    const auto two = [](long v) {
      return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
    };
    text += minutes < 0 ? '-' : '+';
    text += two(away / 60) + ":" + two(away % 60);
  }
  return text;
}

}  // namespace jtx
