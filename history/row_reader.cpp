/*
 * Parses the simulator's output, CSV or one JSON object a line, into a RowTable of trend values,
 * and answers time range queries on that table. Run picks the format by the first character; both
 * readers cut the input into fields, have Field check each one, and hand the finished row to Add,
 * which turns it into the table's floats. Add carries each branch's last target text from row to
 * row, so rows must reach it in input order. The first error stops the reading and discards the
 * table. Span and Visit rely on the ascending times that Add enforces.
 */
#include "history/row_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "plant/characters.h"

namespace jtx {
namespace {

// Selects the check a value gets in Field and the form JSON must give it: a string for kText and
// kTask, true or false for kFlag, a bare token for the rest.
enum class Kind { kTime, kTask, kWhole, kOffset, kText, kPeriod, kFlag };

struct Column {
  const char* name;
  Kind kind;
};

// The simulator's columns, in its order; the last three only with its target columns.
constexpr std::array<Column, 25> kColumns{{
    {"t_ms", Kind::kTime},        {"task", Kind::kTask},        {"opening1", Kind::kWhole},
    {"opening2", Kind::kWhole},   {"opening3", Kind::kWhole},   {"offset1", Kind::kOffset},
    {"offset2", Kind::kOffset},   {"offset3", Kind::kOffset},   {"readout1", Kind::kText},
    {"readout2", Kind::kText},    {"readout3", Kind::kText},    {"interval1", Kind::kPeriod},
    {"interval2", Kind::kPeriod}, {"interval3", Kind::kPeriod}, {"pump1", Kind::kWhole},
    {"pump2", Kind::kWhole},      {"pump3", Kind::kWhole},      {"stopped1", Kind::kFlag},
    {"stopped2", Kind::kFlag},    {"stopped3", Kind::kFlag},    {"flow", Kind::kText},
    {"report", Kind::kText},      {"target1", Kind::kText},     {"target2", Kind::kText},
    {"target3", Kind::kText},
}};
// Columns before this index are required in both formats; the target columns must stay last,
// because the loops tell them apart by index alone.
constexpr std::size_t kPlainColumns = 22;

// Positions in kColumns of each group's first column. Field subtracts them to get the branch
// index: offset2 is column 6, so 6 - 5 = 1. They must change together with the order of kColumns.
enum Col : std::size_t {
  kT = 0,
  kTaskCol = 1,
  kOpeningCol = 2,
  kOffsetCol = 5,
  kPumpCol = 14,
  kStoppedCol = 17,
  kFlowCol = 20,
  kReportCol = 21,
  kTargetCol = 22,
};

// The order matters: Add takes an index below 3 as the number of the branch whose run failed.
constexpr std::array<std::string_view, 6> kTasks{"Timer1", "Timer2", "Timer3",
                                                 "Timer4", "Timer5", "sample"};

// ReadCsv compares this with the whole first line, so a CSV input must match the names, their
// order and the bare commas exactly.
std::string Header(bool with_targets) {
  std::string header;
  for (std::size_t i = 0; i < (with_targets ? kColumns.size() : kPlainColumns); ++i) {
    if (i > 0) header += ',';
    header += kColumns[i].name;
  }
  return header;
}

// The whole text must be the number: "12x" fails because parsing stops before its end, and blanks
// are not skipped. A value out of T's range fails too, as does a minus sign when T is unsigned.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty() || text.front() == '+') return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// One row as read, its texts owned by the parser's buffers.
struct ReadRow {
  std::uint64_t t_ms = 0;
  std::size_t task = 0;  // index of kTasks
  std::array<std::int64_t, 3> openings{};
  std::array<double, 3> offsets{};
  std::array<std::int64_t, 3> pumps{};
  // These views point into texts_, which the next row overwrites; Add copies the target texts it
  // needs for longer.
  std::string_view flow;
  std::string_view report;
  std::array<std::string_view, 3> targets{};
  bool with_targets = false;
};

}  // namespace

// One object reads one input: the remembered targets are not reset, so a second Run would start
// with those of the first.
class RowParser {
 public:
  RowParser(std::string_view input, DecimalSeparator separator)
      : input_(input), separator_(separator) {}

  ReadRowsResult Run() {
    ReadRowsResult result;
    if (input_.empty()) return Fail(result, 1, "the input is empty");
    // Without a line break this is npos, and substr then takes the whole input as the first line.
    const std::size_t first_end = input_.find('\n');
    std::string_view first = input_.substr(0, first_end);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    RowTable& table = result.table.emplace();
    // About a row a line.
    const auto lines = static_cast<std::size_t>(std::count(input_.begin(), input_.end(), '\n'));
    table.times_.reserve(lines);
    table.values_.reserve(lines);
    bool ok;
    if (!first.empty() && first.front() == '{') {
      table.format_ = OutputFormat::kJsonl;
      ok = ReadJsonLines(table);
    } else {
      table.format_ = OutputFormat::kCsv;
      ok = ReadCsv(first, table);
    }
    if (ok && table.times_.empty()) {
      line_ = table.format_ == OutputFormat::kCsv ? 2 : 1;
      error_ = "no rows";
      ok = false;
    }
    if (!ok) return Fail(result, line_, error_);
    return result;
  }

 private:
  // Drops the partly filled table, so a result with an error never carries rows.
  static ReadRowsResult& Fail(ReadRowsResult& result, std::size_t line, const std::string& what) {
    result.table.reset();
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
  }
  // Returns false so that a caller can report and give up in one statement; Run adds the line
  // number from line_ later.
  bool Error(std::string what) {
    error_ = std::move(what);
    return false;
  }

  // --- CSV ---

  bool ReadCsv(std::string_view first, RowTable& table) {
    line_ = 1;
    if (first == Header(true)) {
      table.with_targets_ = true;
    } else if (first != Header(false)) {
      return Error("not the simulator's CSV header, nor a JSON object: " + QuotedForMessage(first));
    }
    const std::size_t columns = table.with_targets_ ? kColumns.size() : kPlainColumns;
    pos_ = std::min(input_.size(), input_.find('\n') + 1);
    next_line_ = 2;
    std::vector<std::string_view>& fields = views_;
    while (pos_ < input_.size()) {
      line_ = next_line_;
      // The width of the record is count, not fields.size(): the vector is reused and never
      // shrinks.
      std::size_t count = 0;
      if (!CsvRecord(fields, count)) return false;
      // An empty line is a record of one empty field, so it is refused here.
      if (count != columns) {
        return Error(std::to_string(count) + (count == 1 ? " field" : " fields") +
                     " where the header has " + std::to_string(columns));
      }
      ReadRow row;
      row.with_targets = table.with_targets_;
      for (std::size_t i = 0; i < columns; ++i) {
        if (!Field(i, fields[i], row)) return false;
      }
      if (!Add(row, table)) return false;
    }
    return true;
  }

  // One record from pos_: fields quoted (RFC 4180) where they hold a comma, a quote or a line
  // break. Ends at a line break outside quotes (a CR before it is dropped) or at the end. An
  // unquoted field is a view of the input; a quoted one is unquoted into a buffer of its own.
  bool CsvRecord(std::vector<std::string_view>& fields, std::size_t& count) {
    count = 0;
    std::size_t quoted_fields = 0;
    while (true) {
      if (fields.size() <= count) fields.emplace_back();
      std::string_view& field = fields[count++];
      // A quote opens a quoted field only as its first character; further on in an unquoted field
      // it is ordinary text.
      if (pos_ < input_.size() && input_[pos_] == '"') {
        if (unquoted_.size() <= quoted_fields) unquoted_.emplace_back();
        std::string& buffer = unquoted_[quoted_fields++];
        buffer.clear();
        ++pos_;
        while (true) {
          const std::size_t quote = input_.find('"', pos_);
          if (quote == std::string_view::npos) {
            return Error("a quoted field is not closed before the end of the input");
          }
          const std::string_view part = input_.substr(pos_, quote - pos_);
          next_line_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
          buffer.append(part);
          pos_ = quote + 1;
          // A doubled quote stands for one quote and the field goes on: "a""b" is gathered as a,
          // then a quote, then b.
          if (pos_ < input_.size() && input_[pos_] == '"') {
            buffer += '"';
            ++pos_;
            continue;
          }
          break;
        }
        field = buffer;
        // The CR is skipped only as part of a CR LF pair; a lone one after the closing quote fails
        // the next check.
        if (pos_ < input_.size() && input_[pos_] == '\r' && pos_ + 1 < input_.size() &&
            input_[pos_ + 1] == '\n') {
          ++pos_;
        }
        if (pos_ < input_.size() && input_[pos_] != ',' && input_[pos_] != '\n') {
          return Error("field " + std::to_string(count) + " goes on after its closing quote");
        }
      } else {
        std::size_t end = pos_;
        while (end < input_.size() && input_[end] != ',' && input_[end] != '\n') ++end;
        field = input_.substr(pos_, end - pos_);
        pos_ = end;
        if (!field.empty() && field.back() == '\r' && pos_ < input_.size() &&
            input_[pos_] == '\n') {
          field.remove_suffix(1);
        }
      }
      // A comma at the very end of the input has already been passed by then, so the loop runs
      // once more and adds the empty field after it: "a," has two fields.
      if (pos_ >= input_.size()) return true;
      const char separator = input_[pos_++];
      if (separator == '\n') {
        ++next_line_;
        return true;
      }
    }
  }

  // --- JSON lines ---

  bool ReadJsonLines(RowTable& table) {
    pos_ = 0;
    line_ = 0;
    bool first = true;
    while (pos_ < input_.size()) {
      ++line_;
      const std::size_t end = std::min(input_.find('\n', pos_), input_.size());
      std::string_view line = input_.substr(pos_, end - pos_);
      // May lie one past the end when the last line has no break; the loop condition then ends the
      // reading.
      pos_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ReadRow row;
      std::array<bool, kColumns.size()> seen{};
      if (!JsonObject(line, row, seen)) return false;
      // The first object settles the columns for the whole input, by target1 alone; the loop below
      // then demands the other two targets with it, or refuses them without it.
      if (first) {
        table.with_targets_ = seen[kTargetCol];
        first = false;
      }
      row.with_targets = table.with_targets_;
      const std::size_t columns = table.with_targets_ ? kColumns.size() : kPlainColumns;
      for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (i < columns && !seen[i]) {
          return Error(std::string("key \"") + kColumns[i].name + "\" is missing");
        }
        if (i >= columns && seen[i]) {
          return Error(std::string("key \"") + kColumns[i].name +
                       "\" was not in the first line's object");
        }
      }
      if (!Add(row, table)) return false;
    }
    return true;
  }

  // Takes the keys in any order and marks each in `seen`, which lets ReadJsonLines find missing
  // ones. On success nothing but blanks may follow the closing brace.
  bool JsonObject(std::string_view line, ReadRow& row, std::array<bool, kColumns.size()>& seen) {
    std::size_t i = 0;
    auto space = [&] {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    // Positions in these messages count bytes of the line from 1.
    auto not_object = [&](const char* what) {
      return Error(std::string("not a JSON object of the simulator's keys: ") + what + " at " +
                   std::to_string(i + 1));
    };
    space();
    if (i >= line.size() || line[i] != '{') return not_object("no \"{\"");
    ++i;
    space();
    if (i < line.size() && line[i] == '}') return not_object("an empty object");
    while (true) {
      space();
      std::string& key = key_;
      if (!JsonString(line, i, key)) return not_object("no key");
      std::size_t column = kColumns.size();
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (key == kColumns[c].name) column = c;
      }
      if (column == kColumns.size()) return Error("key " + QuotedForMessage(key) + " is unknown");
      // Refused because a second value would silently replace the first.
      if (seen[column]) return Error("key \"" + key + "\" comes twice");
      seen[column] = true;
      space();
      if (i >= line.size() || line[i] != ':') return not_object("no \":\"");
      ++i;
      space();
      // The value: a string, true/false, or a number token.
      const Kind kind = kColumns[column].kind;
      const bool wants_string = kind == Kind::kText || kind == Kind::kTask;
      // One scratch buffer serves all values, since Field parses or copies the text before the
      // next key is read.
      std::string& value = fields_.empty() ? fields_.emplace_back() : fields_[0];
      if (i < line.size() && line[i] == '"') {
        const std::size_t start = i;
        if (!JsonString(line, i, value)) {
          // Back to the opening quote, so that the message points at the string's start and not at
          // where decoding stopped.
          i = start;
          return not_object("a string that is not valid JSON");
        }
        if (!wants_string) return Error(std::string(kColumns[column].name) + " is a string");
      } else {
        // The token is only cut out here; whether it is a number, and one in range, is for Field
        // to decide. An empty token fails there as well.
        const std::size_t start = i;
        while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ' ') ++i;
        value.assign(line.substr(start, i - start));
        if (wants_string) {
          return Error(std::string(kColumns[column].name) + " is " + QuotedForMessage(value) +
                       ", not a string");
        }
        if (kind == Kind::kFlag) {
          if (value != "true" && value != "false") {
            return Error(std::string(kColumns[column].name) + " is " + QuotedForMessage(value) +
                         ", not true or false");
          }
          // Rewritten to the CSV form, so that Field has one check for both formats.
          value = value == "true" ? "1" : "0";
        }
      }
      if (!Field(column, value, row)) return false;
      space();
      if (i < line.size() && line[i] == ',') {
        ++i;
        continue;
      }
      if (i < line.size() && line[i] == '}') {
        ++i;
        space();
        if (i != line.size()) return not_object("more after the object");
        return true;
      }
      return not_object("no \",\" or \"}\"");
    }
  }

  // A JSON string starting at line[i] (a quote); its value into `out`, i past it.
  static bool JsonString(std::string_view line, std::size_t& i, std::string& out) {
    out.clear();
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    while (i < line.size()) {
      const char c = line[i++];
      if (c == '"') return true;
      // JSON wants control characters escaped. Without the cast, UTF-8 bytes from 0x80 up would be
      // negative where char is signed, and would be refused as well.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= line.size()) return false;
      const char e = line[i++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(line, i, code)) return false;
          // Characters beyond 0xFFFF come as two escapes, a high and a low surrogate. For D83D
          // DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner makes
          // the string invalid.
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (i + 1 >= line.size() || line[i] != '\\' || line[i + 1] != 'u') return false;
            i += 2;
            if (!Hex4(line, i, low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
          }
          AppendUtf8(static_cast<char32_t>(code), out);
          break;
        }
        default:
          return false;
      }
    }
    // The line ended before the closing quote.
    return false;
  }

  // Each digit shifts the earlier ones up by four bits, so 00e9 gives 0xE9. On failure `i` may
  // have moved, and the caller gives up the string.
  static bool Hex4(std::string_view line, std::size_t& i, std::uint32_t& code) {
    if (i + 4 > line.size()) return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = line[i++];
      code <<= 4;
      if (h >= '0' && h <= '9') {
        code |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        code |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        code |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // --- the values, whichever the format ---

  bool Field(std::size_t column, std::string_view text, ReadRow& row) {
    // The column alone decides the check and the place in the row, so the order in which fields
    // arrive does not matter.
    const Column& c = kColumns[column];
    auto bad = [&](const char* expected) {
      return Error(std::string(c.name) + " is " + QuotedForMessage(text) + ", not " + expected);
    };
    switch (c.kind) {
      case Kind::kTime:
        if (!ParseNumber(text, row.t_ms)) return bad("a time in whole milliseconds");
        return true;
      case Kind::kTask: {
        const auto it = std::find(kTasks.begin(), kTasks.end(), text);
        if (it == kTasks.end()) return bad("a task (Timer1 to Timer5, or sample)");
        row.task = static_cast<std::size_t>(it - kTasks.begin());
        return true;
      }
      case Kind::kWhole: {
        // Whole columns are 2 to 4 and 14 to 16, so comparing with kPumpCol separates them:
        // opening2 goes to openings[1], pump1 to pumps[0].
        std::int32_t v = 0;
        if (!ParseNumber(text, v)) return bad("a whole number");
        (column < kPumpCol ? row.openings[column - kOpeningCol] : row.pumps[column - kPumpCol]) = v;
        return true;
      }
      case Kind::kOffset: {
        double v = 0;
        // from_chars also reads "inf" and "nan" into a double, hence the test for a finite value.
        if (!ParseNumber(text, v) || !std::isfinite(v)) return bad("a number");
        row.offsets[column - kOffsetCol] = v;
        return true;
      }
      case Kind::kPeriod: {
        // Checked for form and then dropped, like the flags below: the trend values have no use
        // for it.
        std::uint32_t v = 0;
        if (!ParseNumber(text, v)) return bad("a period in whole milliseconds");
        return true;
      }
      case Kind::kFlag:
        if (text != "0" && text != "1") return bad("0 or 1");
        return true;
      case Kind::kText:
        // Kept for the row being read; the buffers are the row's own.
        texts_[column] = text;
        // The views are taken from texts_ and not from `text`, which for JSON is the scratch
        // buffer the next key overwrites. Readouts are stored too but have no member in the row.
        if (column == kFlowCol) row.flow = texts_[column];
        if (column == kReportCol) row.report = texts_[column];
        if (column >= kTargetCol) row.targets[column - kTargetCol] = texts_[column];
        return true;
    }
    return true;
  }

  // Turns a checked row into one entry of the table. Equal times are accepted, since several runs
  // can fall on the same millisecond; a time that goes back is an error, because Visit searches
  // times_ by bisection.
  bool Add(const ReadRow& row, RowTable& table) {
    if (!table.times_.empty() && row.t_ms < table.times_.back()) {
      return Error("t_ms " + std::to_string(row.t_ms) + " comes before the row above's " +
                   std::to_string(table.times_.back()));
    }
    std::array<float, kTrendValueCount> v;
    // What the row does not tell stays NaN: a branch without a failure, a flow text that is no
    // whole number, targets without target columns.
    v.fill(std::numeric_limits<float>::quiet_NaN());
    // A failed run's branch: the task of a row per run; in a sample, the branch whose target
    // text, now or in the row above (it may have changed since the run), the report names.
    if (!row.report.empty()) {
      // Timer1 to Timer3 mark their own branch; a report in a Timer4 or Timer5 row marks none.
      if (row.task < 3) {
        v[kFailed1 + row.task] = 1;
      } else if (kTasks[row.task] == "sample") {
        bool named = false;
        std::array<bool, 3> of_branch{};
        // Must come before the loop below updates last_target_, which still holds the text of the
        // row above here.
        for (std::size_t i = 0; i < 3 && row.with_targets; ++i) {
          of_branch[i] = row.report == ConvertErrorMessage(row.targets[i]) + "." ||
                         row.report == ConvertErrorMessage(last_target_[i]) + ".";
          named = named || of_branch[i];
        }
        // When no target explains the report, or there are no target columns, all three branches
        // are marked, so the failure still shows.
        for (std::size_t i = 0; i < 3; ++i) {
          if (of_branch[i] || !named) v[kFailed1 + i] = 1;
        }
      }
    }
    std::int64_t total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // The offset is relative to 20 degrees: 1.5 gives 21.5. The sum is formed in long double and
      // narrowed to float afterwards.
      v[kTemperature1 + i] = static_cast<float>(20.0L + row.offsets[i]);
      v[kOpening1 + i] = static_cast<float>(row.openings[i]);
      v[kPump1 + i] = static_cast<float>(row.pumps[i]);
      // The pumps were parsed as 32-bit values and are held in 64 bits, so this sum cannot
      // overflow.
      total += row.pumps[i];
      if (row.with_targets) {
        // Targets change rarely: the value of the row above is read again only for a new text.
        if (row.targets[i] != last_target_[i] || !have_target_[i]) {
          last_target_[i].assign(row.targets[i]);
          have_target_[i] = true;
          const std::optional<Extended> value = TryTextToExtended(row.targets[i], separator_);
          // A text that is no number gives NaN, since v[kTarget1 + i] still has its fill value
          // here. That NaN is remembered too, so a bad text is not converted again on each row.
          last_value_[i] = value ? static_cast<float>(*value) : v[kTarget1 + i];
        }
        v[kTarget1 + i] = last_value_[i];
      }
    }
    // The pump staging leaves the valve total in the pump gauges: pump 1 the part over the
    // hundreds, pumps 2 and 3 a hundred each.
    v[kValveThird] = static_cast<float>(static_cast<double>(total) / 3.0);
    std::int32_t flow = 0;
    if (ParseNumber(row.flow, flow)) v[kFlow] = static_cast<float>(flow);
    // One row of another task settles this for the whole table.
    if (kTasks[row.task] != "sample") table.sampled_ = false;
    // times_ and values_ grow together, one entry each per row; Visit uses the same index for
    // both.
    table.times_.push_back(row.t_ms);
    table.values_.push_back(v);
    return true;
  }

  std::string_view input_;
  // Applies to the target texts alone; offsets go through from_chars, which expects a point.
  DecimalSeparator separator_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;       // of the record being read
  std::size_t next_line_ = 1;  // where the next record starts
  std::string error_;
  std::vector<std::string> fields_;
  std::vector<std::string_view> views_;
  std::vector<std::string> unquoted_;
  std::string key_;
  std::array<std::string, kColumns.size()> texts_;
  std::array<std::string, 3> last_target_;
  std::array<bool, 3> have_target_{};
  std::array<float, 3> last_value_{};
};

// What the parser puts in the table is numbers and flags, so the input need not outlive the call.
ReadRowsResult ReadRows(std::string_view input, DecimalSeparator separator) {
  return RowParser(input, separator).Run();
}

// The ends are the earliest and latest times because Add keeps times_ ascending.
std::optional<std::pair<std::uint64_t, std::uint64_t>> RowTable::Span() const {
  if (times_.empty()) return std::nullopt;
  return std::make_pair(times_.front(), times_.back());
}

// Starts one row before the range, so that the values in force at from_ms are known. With rows at
// 0, 1000 and 2000, a range of 1500 to 2000 visits 1000 and 2000. A range after the last row still
// visits that row; one that ends before the first visits nothing.
void RowTable::Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const {
  if (times_.empty() || from_ms > to_ms) return;
  auto it = std::lower_bound(times_.begin(), times_.end(), from_ms);
  if (it != times_.begin()) --it;
  TrendEnvelope e;
  for (auto row = static_cast<std::size_t>(it - times_.begin());
       row < times_.size() && times_[row] <= to_ms; ++row) {
    for (std::size_t k = 0; k < kTrendValueCount; ++k) e.last[k] = values_[row][k];
    // A row is a single reading, so lowest, highest and last are the same.
    e.min = e.max = e.last;
    visit(times_[row], e);
  }
}

}  // namespace jtx
