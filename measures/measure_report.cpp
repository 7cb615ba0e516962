/*
 * Turns the measures of one or more runs into a table, CSV or JSON text. LinesOf flattens each run
 * into a list of MeasureLine, tagged with section, span and key, and WriteReport hands these
 * lists, in step with the runs, to Table, Csv or Json. kMeasureNames gives the keys their titles
 * and units and, by its order, the order of the table's rows. The order in which LinesOf emits
 * lines matters as well: Json walks the list once and takes a change of section or span as the end
 * of an object.
 */
#include "measures/measure_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "plant/characters.h"

namespace jtx {

// The position of an entry is its row's place within a section of the table, so moving one
// reorders the report. starts1 to starts3 and running1 to running3 must stay adjacent, because
// LinesOf reaches them by offset from the first. Each key given to Lines needs an entry here. The
// last field keeps a measure out of the table only: band_low and band_high still appear in CSV and
// JSON.
const std::vector<MeasureName> kMeasureNames = {
    {"from", "from, plant time", "s", true},
    {"to", "to, plant time", "s", true},
    {"rows", "rows", "", true},
    {"sampled", "sampled rows", "", true},
    {"spans", "spans", "", true},
    {"spans_left_out", "spans left out, the oldest", "", true},
    {"target", "target", "", true},
    {"band", "band", "°C", true},
    {"band_low", "band, lower end", "°C", false},
    {"band_high", "band, upper end", "°C", false},
    {"start", "began", "", true},
    {"reached", "reached the band after", "s", true},
    {"settled", "settled after", "s", true},
    {"overshoot", "overshoot beyond the band", "°C", true},
    {"peak", "peak temperature", "°C", true},
    {"peak_at", "peak after", "s", true},
    {"swing_low", "swing, lowest", "°C", true},
    {"swing_high", "swing, highest", "°C", true},
    {"swing", "swing, peak to peak", "°C", true},
    {"period", "swing, period", "s", true},
    {"duration", "duration", "s", true},
    {"no_target", "without a number target", "s", true},
    {"iae", "IAE", "°C·s", true},
    {"ise", "ISE", "°C²·s", true},
    {"mae", "mean absolute error", "°C", true},
    {"band_iae", "IAE from the band", "°C·s", true},
    {"band_ise", "ISE from the band", "°C²·s", true},
    {"band_mae", "mean distance from the band", "°C", true},
    {"travel", "valve travel", "%", true},
    {"reversals", "valve reversals", "", true},
    {"at_0", "valve at 0 %", "s", true},
    {"at_100", "valve at 100 %", "s", true},
    {"runs", "controller runs or samples", "", true},
    {"failed", "of them failed", "", true},
    {"failed_share", "failed share", "%", true},
    {"report", "report", "", true},
    {"more_reports", "more reports", "", true},
    {"faults", "faults active", "", true},
    {"starts1", "pump 1 starts", "", true},
    {"starts2", "pump 2 starts", "", true},
    {"starts3", "pump 3 starts", "", true},
    {"running1", "pump 1 running", "s", true},
    {"running2", "pump 2 running", "s", true},
    {"running3", "pump 3 running", "s", true},
    {"mean_flow", "mean flow", "%", true},
};

namespace {

std::size_t OrderOf(std::string_view key) {
  for (std::size_t i = 0; i < kMeasureNames.size(); ++i) {
    if (kMeasureNames[i].key == key) return i;
  }
  return kMeasureNames.size();
}

const MeasureName& NameOf(std::string_view key) {
  return kMeasureNames[std::min(OrderOf(key), kMeasureNames.size() - 1)];
}

MeasureValue None() {
  return {};
}
MeasureValue Number(Extended value) {
  MeasureValue v;
  v.kind = MeasureValue::Kind::kNumber;
  v.number = static_cast<double>(value);
  return v;
}
MeasureValue Number(const std::optional<Extended>& value) {
  return value ? Number(*value) : None();
}
MeasureValue Millis(std::uint64_t ms) {
  MeasureValue v;
  v.kind = MeasureValue::Kind::kMillis;
  v.whole = ms;
  return v;
}
// A moment that may never have come.
MeasureValue MillisOrNever(const std::optional<std::uint64_t>& ms) {
  // Never is a result of its own, told apart from None: the table shows a word for one and a dash
  // for the other, JSON "never" and null.
  if (ms) return Millis(*ms);
  MeasureValue v;
  v.kind = MeasureValue::Kind::kNever;
  return v;
}
MeasureValue Count(std::uint64_t n) {
  MeasureValue v;
  v.kind = MeasureValue::Kind::kCount;
  v.whole = n;
  return v;
}
MeasureValue Text(std::string text) {
  MeasureValue v;
  v.kind = MeasureValue::Kind::kText;
  v.text = std::move(text);
  return v;
}
MeasureValue Flag(bool on) {
  MeasureValue v;
  v.kind = MeasureValue::Kind::kFlag;
  v.whole = on ? 1 : 0;
  return v;
}

std::string ExtendedText(Extended value) {
  // Whole numbers skip ShortestText, which may choose an exponent: 100000 would come out as
  // `1e+05`. The limit keeps the cast to long long in range.
  if (value == std::floor(value) && std::fabs(value) < 1e15L) {
    return std::to_string(static_cast<long long>(value));
  }
  if (std::isfinite(static_cast<double>(value))) return ShortestText(static_cast<double>(value));
  // Beyond a double, as the extended number it is.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Lg", value);
  return buffer;
}

std::string BandText(const TargetBand& band) {
  // Without `whole` only the low end is written, as a single number. Otherwise the brackets show
  // which ends belong to the band: 20.5 to 21.5, closed below and open above, gives `[20.5,
  // 21.5)`.
  if (!band.whole) return ExtendedText(band.low);
  return std::string(band.low_closed ? "[" : "(") + ExtendedText(band.low) + ", " +
         ExtendedText(band.high) + (band.high_closed ? "]" : ")");
}

std::string Joined(const KeptTexts& texts) {
  std::string out;
  for (const std::string& text : texts.Texts()) {
    if (!out.empty()) out += ' ';
    out += text;
  }
  if (texts.More()) out += out.empty() ? "\u2026" : " \u2026";
  return out;
}

// Appends lines that share one section and span, so the functions filling it name only key and
// value. It holds a reference, so the vector must outlive it. One object per group keeps the lines
// of a group together, as JsonMembers needs.
class Lines {
 public:
  Lines(std::vector<MeasureLine>& out, MeasureSection section, std::size_t span)
      : out_(out), section_(section), span_(span) {}
  void operator()(std::string_view key, MeasureValue value) {
    out_.push_back(MeasureLine{section_, span_, key, std::move(value)});
  }

 private:
  std::vector<MeasureLine>& out_;
  MeasureSection section_;
  std::size_t span_;
};

// Writes the measures that a whole run and a single span have in common. The integrals are None
// when no time had a target, as a 0 would read as perfect control.
void TotalsLines(Lines& add, const BranchTotals& t) {
  const bool with_target = t.TargetMs() != 0;
  add("duration", Millis(t.duration_ms));
  add("no_target", Millis(t.no_target_ms));
  add("iae", with_target ? Number(t.Iae()) : None());
  add("ise", with_target ? Number(t.Ise()) : None());
  add("mae", Number(t.MeanAbsError()));
  add("band_iae", with_target ? Number(t.BandIae()) : None());
  add("band_ise", with_target ? Number(t.BandIse()) : None());
  add("band_mae", Number(t.MeanBandError()));
  add("travel", Count(t.travel));
  add("reversals", Count(t.reversals));
  add("at_0", Millis(t.closed_ms));
  add("at_100", Millis(t.open_ms));
  add("runs", Count(t.runs));
  add("failed", Count(t.failed));
  add("failed_share", Number(t.FailedShare()));
  // The reports come one line each and directly before more_reports: Table numbers them in
  // sequence, and JsonMembers writes its array on meeting more_reports.
  for (const std::string& report : t.reports.Texts()) add("report", Text(report));
  add("more_reports", Flag(t.reports.More()));
  add("faults", Text(Joined(t.faults)));
}

// Emits the same keys for every span, apart from the number of report lines, with None where there
// is no band or swing, so a CSV reader finds the same measures in each.
void SpanLines(Lines& add, const SpanMeasures& s) {
  add("from", Millis(s.from_ms));
  add("to", Millis(s.to_ms));
  add("target", Text(s.target));
  if (s.band) {
    add("band", Text(BandText(*s.band)));
    add("band_low", Number(s.band->low));
    add("band_high", Number(s.band->high));
    add("start", Text(std::string(SideText(s.start))));
    add("reached", MillisOrNever(s.reached_ms));
    add("settled", MillisOrNever(s.settled_ms));
    add("overshoot", Number(s.overshoot));
    add("peak", Number(s.peak));
    add("peak_at", s.peak_ms ? Millis(*s.peak_ms) : None());
  } else {
    for (std::string_view key : {"band", "band_low", "band_high", "start", "reached", "settled",
                                 "overshoot", "peak", "peak_at"}) {
      add(key, None());
    }
  }
  if (s.swing) {
    add("swing_low", Number(s.swing->low));
    add("swing_high", Number(s.swing->high));
    add("swing", Number(s.swing->high - s.swing->low));
    // Divided here because a Number is printed as it stands, while Millis values become seconds on
    // output.
    add("period", s.swing->period_ms ? Number(*s.swing->period_ms / 1000) : None());
  } else {
    for (std::string_view key : {"swing_low", "swing_high", "swing", "period"}) add(key, None());
  }
  TotalsLines(add, s.totals);
}

std::string_view SectionKey(MeasureSection section) {
  switch (section) {
    case MeasureSection::kRows:
      return "rows";
    case MeasureSection::kBranch1:
      return "branch1";
    case MeasureSection::kBranch2:
      return "branch2";
    case MeasureSection::kBranch3:
      return "branch3";
    case MeasureSection::kPumps:
      return "pumps";
  }
  return "";
}

// The number in a branch's title is the enumerator's value, so kBranch1 to kBranch3 must be 1 to
// 3, as LinesOf assumes too when it casts b + 1.
std::string SectionTitle(MeasureSection section, std::size_t span) {
  switch (section) {
    case MeasureSection::kRows:
      return "Rows";
    case MeasureSection::kPumps:
      return "Pumps";
    default: {
      std::string title = "Branch " + std::to_string(static_cast<int>(section)) + ", ";
      return title + (span == 0 ? std::string("whole run") : "span " + std::to_string(span));
    }
  }
}

// A number for the terminal: three decimals at most, no trailing zeros.
std::string ShortText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double a = std::fabs(value);
  if (a == 0) return "0";
  char buffer[64];
  // Three decimals would turn 0.0004 into 0.000 and spell out huge values, so these get three
  // significant digits instead: 1234567890 becomes `1.23e+09`.
  if (a >= 1e9 || a < 0.001) {
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  // The text has a point here, which stops the trimming: 100.000 becomes `100.` and then `100`,
  // and 12.500 becomes `12.5`.
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// The width of a text in the terminal, a column for each character.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes are not counted: `°C` has three bytes but takes two columns.
    // Padding by size() would shift the rows that contain it.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

// A label or a text as one printable line: as it is where it is one, else quoted as messages
// quote.
std::string Shown(std::string_view text, std::size_t most) {
  // Plain where quoting would change nothing but its quotes and backslashes.
  std::string probe(text);
  // Quotes and backslashes are swapped for a plain letter of the same length. If quoting then adds
  // only the outer quotes, the text is printable and short enough, so `it's` is shown without
  // quotes.
  std::replace(probe.begin(), probe.end(), '\'', 'x');
  std::replace(probe.begin(), probe.end(), '\\', 'x');
  if (QuotedForMessage(probe, most) == "'" + probe + "'") return std::string(text);
  return QuotedForMessage(text, most);
}

std::string TableValue(const MeasureLine& line) {
  const MeasureValue& v = line.value;
  switch (v.kind) {
    case MeasureValue::Kind::kNone:
      return "\u2014";
    case MeasureValue::Kind::kNever:
      return "never";
    case MeasureValue::Kind::kNumber:
      return ShortText(v.number);
    case MeasureValue::Kind::kMillis:
      return SecondsText(v.whole);
    case MeasureValue::Kind::kCount:
      return std::to_string(v.whole);
    case MeasureValue::Kind::kFlag:
      return v.whole != 0 ? "yes" : "no";
    case MeasureValue::Kind::kText:
      // A target is quoted even when plain, so an empty one is not mistaken for a missing value
      // and shown as a dash.
      if (line.measure == "target") return QuotedForMessage(v.text, 40);
      return v.text.empty() ? "\u2014" : Shown(v.text, 60);
  }
  return "";
}

// Where a line stands in the table: its section, its place in the section and, for the reports,
// which one it is.
using RowKey = std::tuple<int, std::size_t, std::size_t, std::size_t>;

std::string Table(const std::vector<LabelledRun>& runs,
                  const std::vector<std::vector<MeasureLine>>& lines, Extended tolerance) {
  std::map<RowKey, std::vector<std::string>> rows;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::size_t reports = 0;
    for (const MeasureLine& line : lines[r]) {
      if (!NameOf(line.measure).in_table) continue;
      // Without these two tests each branch would carry rows that say only that nothing was left
      // out. Such a row appears once a single run has something to tell; the other runs' cells
      // stay blank.
      if (line.measure == "more_reports" && line.value.whole == 0) continue;
      if (line.measure == "spans_left_out" && line.value.whole == 0) continue;
      // Counts reports within one group: the first is 1, the second 2, and any other line sets it
      // back to 0. Without it a second report would overwrite the first in the map.
      reports = line.measure == "report" ? reports + 1 : 0;
      const RowKey key{static_cast<int>(line.section), line.span, OrderOf(line.measure), reports};
      std::vector<std::string>& cells = rows[key];
      // Makes room for all runs on the first visit; a run that lacks this row keeps an empty cell,
      // so cells[r] below is valid for each run.
      cells.resize(runs.size());
      cells[r] = TableValue(line);
    }
  }
  std::vector<std::string> labels;
  std::size_t label_width = 0;
  for (const auto& [key, cells] : rows) {
    const MeasureName& name = kMeasureNames[std::get<2>(key)];
    std::string label = "  " + std::string(name.name);
    if (!name.unit.empty()) label += " [" + std::string(name.unit) + "]";
    label_width = std::max(label_width, Width(label));
    labels.push_back(std::move(label));
  }
  std::vector<std::string> heads;
  std::vector<std::size_t> widths;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    heads.push_back(Shown(runs[r].label, 40));
    widths.push_back(Width(heads.back()));
    for (const auto& [key, cells] : rows) widths[r] = std::max(widths[r], Width(cells[r]));
  }
  const auto pad = [](std::string& out, std::size_t n) { out.append(n, ' '); };
  std::string out = "Measures (tolerance " + ShortText(static_cast<double>(tolerance)) + " °C)";
  // The comparison guards the subtraction, which is unsigned and would wrap round when the title
  // is the longer one.
  pad(out, label_width > Width(out) ? label_width - Width(out) : 0);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    out += "  ";
    pad(out, widths[r] - Width(heads[r]));
    out += heads[r];
  }
  out += '\n';
  std::pair<int, std::size_t> section{-1, 0};
  std::size_t i = 0;
  for (const auto& [key, cells] : rows) {
    const std::pair<int, std::size_t> here{std::get<0>(key), std::get<1>(key)};
    if (here != section) {
      section = here;
      out += SectionTitle(static_cast<MeasureSection>(here.first), here.second) + '\n';
    }
    const std::string& label = labels[i++];
    out += label;
    pad(out, label_width - Width(label));
    for (std::size_t r = 0; r < runs.size(); ++r) {
      out += "  ";
      pad(out, widths[r] - Width(cells[r]));
      out += cells[r];
    }
    // No blanks at the ends of lines.
    while (out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

std::string CsvField(std::string_view text) {
  // A field is quoted only where it must be: a band such as `[20.5, 21.5)` has a comma and gets
  // quotes. Inner quotes are doubled, so `a"b` becomes `"a""b"`.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The value for programs, without the table's rounding. JsonValue uses it as well for
// milliseconds, counts and flags, so these texts must remain valid JSON.
std::string PlainValue(const MeasureValue& v) {
  switch (v.kind) {
    case MeasureValue::Kind::kNone:
      return "";
    case MeasureValue::Kind::kNever:
      return "never";
    case MeasureValue::Kind::kNumber:
      return ShortestText(v.number);
    case MeasureValue::Kind::kMillis:
      return SecondsText(v.whole);
    case MeasureValue::Kind::kCount:
      return std::to_string(v.whole);
    case MeasureValue::Kind::kFlag:
      return v.whole != 0 ? "true" : "false";
    case MeasureValue::Kind::kText:
      return v.text;
  }
  return "";
}

std::string Csv(const std::vector<LabelledRun>& runs,
                const std::vector<std::vector<MeasureLine>>& lines) {
  std::string out = "run,section,span,measure,value,unit\n";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string label = CsvField(runs[r].label);
    for (const MeasureLine& line : lines[r]) {
      out += label;
      out += ',';
      out += SectionKey(line.section);
      out += ',';
      // Left empty for a whole run, the rows and the pumps, which all have span 0.
      if (line.span != 0) out += std::to_string(line.span);
      out += ',';
      out += line.measure;
      out += ',';
      out += CsvField(PlainValue(line.value));
      out += ',';
      out += NameOf(line.measure).unit;
      out += '\n';
    }
  }
  return out;
}

// A JSON string of a text; bytes that are not UTF-8 become U+FFFD.
void JsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const auto character = DecodeUtf8(text);
    if (!character) {
      // One byte is skipped per mark, so reading picks up again at the next valid character; two
      // stray bytes give two marks.
      out += "\uFFFD";
      text.remove_prefix(1);
      continue;
    }
    const char32_t c = character->code_point;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out.append(text.substr(0, character->length));
    }
    text.remove_prefix(character->length);
  }
  out += '"';
}

void JsonValue(std::string& out, const MeasureValue& v) {
  switch (v.kind) {
    case MeasureValue::Kind::kNone:
      out += "null";
      return;
    case MeasureValue::Kind::kNever:
      out += "\"never\"";
      return;
    case MeasureValue::Kind::kNumber:
      // JSON has no infinity or NaN, so null stands for them.
      out += std::isfinite(v.number) ? ShortestText(v.number) : "null";
      return;
    case MeasureValue::Kind::kText:
      JsonString(out, v.text);
      return;
    default:
      out += PlainValue(v);
  }
}

// The lines of one section and span as the members of an object; the reports, which come just
// before whether there were more, as one array.
void JsonMembers(std::string& out, const std::vector<MeasureLine>& lines, std::size_t& i) {
  // `i` must point at a line on entry. It is left at the first line of the next group or at the
  // end, from where the caller goes on.
  const MeasureSection section = lines[i].section;
  const std::size_t span = lines[i].span;
  bool first = true;
  std::string reports;
  for (; i < lines.size() && lines[i].section == section && lines[i].span == span; ++i) {
    const MeasureLine& line = lines[i];
    if (line.measure == "report") {
      if (!reports.empty()) reports += ',';
      JsonString(reports, line.value.text);
      continue;
    }
    if (!first) out += ',';
    first = false;
    // The collected array goes out just before this member:
    // `"reports":["a","b"],"more_reports":false`. Groups without more_reports, the rows and the
    // pumps, get no such array.
    if (line.measure == "more_reports") out += "\"reports\":[" + reports + "],";
    JsonString(out, line.measure);
    out += ':';
    JsonValue(out, line.value);
  }
}

// Relies on the order LinesOf gives: rows, then for each branch its whole run before its spans,
// then the pumps. A single index runs through the list, and each loop ends where the section
// changes.
std::string Json(const std::vector<LabelledRun>& runs,
                 const std::vector<std::vector<MeasureLine>>& lines, Extended tolerance) {
  std::string out = "{\"tolerance\":" + ShortestText(static_cast<double>(tolerance));
  out += ",\"units\":{";
  bool first = true;
  for (const MeasureName& name : kMeasureNames) {
    if (name.unit.empty()) continue;
    if (!first) out += ',';
    first = false;
    JsonString(out, name.key);
    out += ':';
    JsonString(out, name.unit);
  }
  out += "},\"runs\":[";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (r != 0) out += ',';
    out += "{\"label\":";
    JsonString(out, runs[r].label);
    const std::vector<MeasureLine>& run = lines[r];
    std::size_t i = 0;
    out += ",\"rows\":{";
    JsonMembers(out, run, i);
    out += "},\"branches\":[";
    bool first_branch = true;
    while (i < run.size() && run[i].section != MeasureSection::kPumps) {
      const MeasureSection section = run[i].section;
      if (!first_branch) out += ',';
      first_branch = false;
      out += "{\"branch\":" + std::to_string(static_cast<int>(section)) + ",\"run\":{";
      JsonMembers(out, run, i);
      out += "},\"spans\":[";
      bool first_span = true;
      while (i < run.size() && run[i].section == section) {
        if (!first_span) out += ',';
        first_span = false;
        out += "{\"span\":" + std::to_string(run[i].span) + ',';
        JsonMembers(out, run, i);
        out += '}';
      }
      out += "]}";
    }
    out += ']';
    // Lines are left only when LinesOf wrote the pumps, which it omits for a single branch.
    if (i < run.size()) {
      out += ",\"pumps\":{";
      JsonMembers(out, run, i);
      out += '}';
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace

std::string ShortestText(double value) {
  // The shortest text that reads back as the same double has at most 24 characters. to_chars
  // writes no final null, hence the length from its end pointer.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string SecondsText(std::uint64_t ms) {
  std::string text = std::to_string(ms / 1000);
  // 12050 ms gives `12` and `.050`, trimmed to `12.05`. The trimming stays inside this test,
  // because on a whole number it would eat real digits: `10` would become `1`.
  if (const std::uint64_t rest = ms % 1000; rest != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03u", static_cast<unsigned>(rest));
    text += fraction;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

std::vector<MeasureLine> LinesOf(const RunMeasures& run, std::optional<std::size_t> branch) {
  std::vector<MeasureLine> out;
  {
    Lines add(out, MeasureSection::kRows, 0);
    add("from", Millis(run.from_ms));
    add("to", Millis(run.to_ms));
    add("rows", Count(run.rows));
    add("sampled", Flag(run.sampled));
  }
  for (std::size_t b = 0; b < 3; ++b) {
    if (branch && *branch != b) continue;
    const BranchMeasures& m = run.branches[b];
    const auto section = static_cast<MeasureSection>(b + 1);
    Lines whole(out, section, 0);
    whole("spans", Count(m.span_count));
    // Spans counted but no longer kept; span_count must not be below the number kept, or the
    // difference wraps.
    whole("spans_left_out", Count(m.span_count - m.spans.size()));
    TotalsLines(whole, m.run);
    for (const SpanMeasures& span : m.spans) {
      // A span's number must not be 0, which marks the whole run's lines.
      Lines add(out, section, span.number);
      SpanLines(add, span);
    }
  }
  if (!branch) {
    const PumpMeasures& p = run.pumps;
    Lines add(out, MeasureSection::kPumps, 0);
    add("duration", Millis(p.duration_ms));
    for (std::size_t i = 0; i < 3; ++i) {
      // OrderOf finds starts1 and the offset the other two: i = 2 gives starts3.
      add(kMeasureNames[OrderOf("starts1") + i].key, Count(p.starts[i]));
    }
    for (std::size_t i = 0; i < 3; ++i) {
      add(kMeasureNames[OrderOf("running1") + i].key, Millis(p.running_ms[i]));
    }
    add("mean_flow", Number(p.MeanFlow()));
    add("faults", Text(Joined(p.faults)));
  }
  return out;
}

std::string WriteReport(const std::vector<LabelledRun>& runs, const ReportSettings& settings) {
  std::vector<std::vector<MeasureLine>> lines;
  // lines[r] belongs to runs[r]; the writers index both with the same r.
  for (const LabelledRun& run : runs) lines.push_back(LinesOf(run.measures, settings.branch));
  switch (settings.format) {
    case ReportFormat::kTable:
      return Table(runs, lines, settings.tolerance);
    case ReportFormat::kCsv:
      return Csv(runs, lines);
    case ReportFormat::kJson:
      return Json(runs, lines, settings.tolerance);
  }
  return "";
}

std::string_view SideText(BandSide side) {
  switch (side) {
    case BandSide::kBelow:
      return "below";
    case BandSide::kIn:
      return "in";
    case BandSide::kAbove:
      return "above";
  }
  return "";
}

}  // namespace jtx
