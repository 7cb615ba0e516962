#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "history/recorder.h"
#include "trend_host/trend_kind.h"

namespace jtx {

// The CSV of what a trend window shows, for a reader rather than for the plot program: the time
// on the wall clock (when the start is known) and since the start, then the trend's values with
// their units.
//
// kCzech is for a spreadsheet set to Czech (Excel, LibreOffice): UTF-8 with a byte order mark,
// ';' between fields, the decimal comma, Czech headers, CRLF line ends; the time as
// "2025-06-03 14:05:12", local time, which they read as a date. kPlain is for scripts (pandas,
// Python's csv): no byte order mark, ',' and the decimal point, ASCII headers, LF; the time in
// ISO 8601 with the zone's offset ("2025-06-03T14:05:12+02:00").
//
// A branch: čas/time, od spuštění [s]/t_s, teplota [°C]/temperature_c, zadaná teplota [°C]/
// target_c (empty while the target is not a number), otevření ventilu [%]/opening_pct. The pumps:
// čerpadlo 1 – otáčky [%]/pump1_pct, čerpadlo 2 – zapnuto/pump2_on and čerpadlo 3 – zapnuto/
// pump3_on (1 or 0), průtok [%]/flow_pct (empty before the flow's first update), ventily celkem
// / 3 [%]/valve_total_third_pct. The Czech temperature to a thousandth of a degree, the plain one
// as the shortest decimal that reads back as the same double.
enum class CsvDialect { kCzech, kPlain };

// Writes the header and the rows of [from_ms, to_ms] as the record holds them (every second, or
// every minute where the span reaches further back than the seconds kept). False as soon as
// `out` refuses a chunk.
bool WriteShownCsv(const PlantRecorder& recorder, TrendKind kind, std::uint64_t from_ms,
                   std::uint64_t to_ms, std::optional<std::int64_t> start_epoch_ms,
                   CsvDialect dialect, const std::function<bool(std::string_view)>& out);

}  // namespace jtx
