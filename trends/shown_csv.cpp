/*
 * Turns the recorded rows of a time span into CSV text and hands it to the caller's sink. The
 * header goes into a single text buffer first, then the recorder's callback appends one line per
 * row. The buffer is passed on whenever it grows large enough and once more at the end. Numbers
 * are formatted with a decimal point and adapted to the dialect afterwards.
 */
#include "trends/shown_csv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plant/numbers.h"
#include "series/clock_time.h"

namespace jtx {
namespace {

std::string Shortest(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

std::string Fixed(double v, int decimals) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return std::string(text, static_cast<std::size_t>(std::max(0, n)));
}

}  // namespace

bool WriteShownCsv(const PlantRecorder& recorder, TrendKind kind, std::uint64_t from_ms,
                   std::uint64_t to_ms, std::optional<std::int64_t> start_epoch_ms,
                   CsvDialect dialect, const std::function<bool(std::string_view)>& out) {
  const bool czech = dialect == CsvDialect::kCzech;
  const char separator = czech ? ';' : ',';
  const std::string_view end = czech ? "\r\n" : "\n";
  // Swapping the point for a comma cannot split a field, because the Czech dialect separates
  // fields with ';'.
  auto number = [czech](std::string text) {
    if (czech) {
      for (char& c : text) {
        if (c == '.') c = ',';
      }
    }
    return text;
  };
  // The names must stay in the order in which the row callback appends its fields; both sides test
  // start_epoch_ms and pumps to decide which columns exist.
  std::vector<std::string> header;
  if (start_epoch_ms) header.emplace_back(czech ? "čas" : "time");
  header.emplace_back(czech ? "od spuštění [s]" : "t_s");
  const bool pumps = kind == TrendKind::kPumps;
  if (pumps) {
    for (const char* name :
         czech ? std::vector<const char*>{"čerpadlo 1 – otáčky [%]", "čerpadlo 2 – zapnuto",
                                          "čerpadlo 3 – zapnuto", "průtok [%]",
                                          "ventily celkem / 3 [%]"}
               : std::vector<const char*>{"pump1_pct", "pump2_on", "pump3_on", "flow_pct",
                                          "valve_total_third_pct"}) {
      header.emplace_back(name);
    }
  } else {
    for (const char* name :
         czech ? std::vector<const char*>{"teplota [°C]", "zadaná teplota [°C]",
                                          "otevření ventilu [%]"}
               : std::vector<const char*>{"temperature_c", "target_c", "opening_pct"}) {
      header.emplace_back(name);
    }
  }
  std::string text = czech ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i > 0) text += separator;
    text += header[i];
  }
  text += end;
  bool ok = true;
  // Indexes the per-branch arrays of a row, so it is used only when the kind is not kPumps.
  const std::size_t b = static_cast<std::size_t>(kind);
  recorder.Rows(from_ms, to_ms, [&](const RecordedRow& recorded) {
    const PlantRow& row = recorded.row;
    if (start_epoch_ms) {
      text += IsoTime(*start_epoch_ms + static_cast<std::int64_t>(row.t_ms), !czech);
      text += separator;
    }
    // Whole seconds print without decimals: 12000 gives "12", while 12345 gives "12.345", or
    // "12,345" in Czech.
    text += row.t_ms % 1000 == 0 ? std::to_string(row.t_ms / 1000)
                                 : number(Fixed(static_cast<double>(row.t_ms) / 1000, 3));
    if (pumps) {
      const std::int32_t total = recorded.valve_total;
      // A flow of " " leaves its field empty. The valve third is rounded to hundredths before
      // Shortest, so a total of 100 gives 33.33 and not a long run of digits.
      const std::string fields[] = {
          std::to_string(row.pumps[0]), row.pumps[1] > 0 ? "1" : "0", row.pumps[2] > 0 ? "1" : "0",
          row.flow == " " ? std::string() : std::to_string(FlowOf(row.pumps)),
          number(Shortest(std::round(total / 3.0 * 100) / 100))};
      for (const std::string& field : fields) {
        text += separator;
        text += field;
      }
    } else {
      const double temperature = static_cast<double>(TemperatureOf(row.offsets[b]));
      const double target = recorded.target_values[b];
      text += separator;
      text += number(czech ? Fixed(temperature, 3) : Shortest(temperature));
      text += separator;
      // The separators around it are written regardless, so a missing target does not shift the
      // opening into its column.
      if (!std::isnan(target)) text += number(Shortest(target));
      text += separator;
      text += std::to_string(row.openings[b]);
    }
    text += end;
    // Tested after the line end, so a chunk holds whole lines and may run a little over 65536
    // bytes. Once out refuses, ok stays false and out is not called again.
    if (ok && text.size() >= (1 << 16)) {
      ok = out(text);
      text.clear();
    }
  });
  // Sends what is left: just the header if there were no rows, or an empty chunk if the last row
  // triggered a flush.
  return ok && out(text);
}

}  // namespace jtx
