#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "series/trend_columns.h"

namespace jtx {

// Plant time as the clock on the wall shows it: plant time t is the moment start_epoch_ms + t
// (milliseconds since 1970 UTC), in the local time zone (TZ) with its daylight saving time.

// A time axis' ticks at round moments of the local clock (whole seconds, minutes, hours, local
// midnights), as TimeTicks: the finest round step of which between 1 and `most` fit. Labels:
// "14:05", "14:05:30" for steps of seconds, "3. 6." for steps of days; where the span crosses
// midnight, a tick on a new day (and the first) carries its date too: "4. 6. 00:00". Plant times
// whose moment lies beyond the clock's range get no tick.
std::vector<TimeTick> ClockTicks(std::uint64_t from_ms, std::uint64_t to_ms, std::size_t most,
                                 std::int64_t start_epoch_ms);

// The moment in full, as a reader reads it: "3. 6. 2025 14:05:12".
std::string ClockText(std::int64_t epoch_ms);
// The moment for a spreadsheet, "2025-06-03 14:05:12", or with `offset` as ISO 8601 with the
// zone's offset, "2025-06-03T14:05:12+02:00", which reads back as the same moment anywhere.
std::string IsoTime(std::int64_t epoch_ms, bool offset);

// The zone's offset from UTC at the moment, in seconds.
std::int64_t UtcOffsetSeconds(std::int64_t epoch_ms);

}  // namespace jtx
