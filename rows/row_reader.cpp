#include "rows/row_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "plant/characters.h"
#include "plant/numbers.h"
#include "rows/row_columns.h"

namespace jtx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A first line that is no JSON object is judged once it is this long without a line break: no
// CSV header is that long, and it is enough for the message's 80 characters, however wide.
constexpr std::size_t kFirstLineJudged = 4 * 80 + 1;

// The CSV header of rows with these groups.
std::string Header(RowGroups groups) {
  std::string header;
  for (std::size_t k = 0; k < ColumnCount(groups); ++k) {
    if (k > 0) header += ',';
    header += kRowColumns[ColumnAt(groups, k)].name;
  }
  return header;
}
// Every set of groups a file may have.
constexpr std::array<RowGroups, 4> kGroupSets{
    {{false, false}, {true, false}, {false, true}, {true, true}}};
static_assert(kFirstLineJudged > 260, "more than the longest header and a CR");

template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty() || text.front() == '+') return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// What a value of the column must be, in a message.
std::string_view Expected(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kTime:
      return "a time in whole milliseconds";
    case ColumnKind::kTask:
      return "a task (Timer1 to Timer5, or sample)";
    case ColumnKind::kWhole:
      return "a whole number";
    case ColumnKind::kOffset:
      return "a number";
    case ColumnKind::kText:
      return "a string";
    case ColumnKind::kPeriod:
      return "a period in whole milliseconds";
    case ColumnKind::kFlag:
      return "0 or 1";
    case ColumnKind::kSeen:
      return "a temperature, or nothing";
  }
  return "";
}

// "opening1 is '1.5', not a whole number"; `shown` is quoted already.
std::string Bad(std::size_t column, std::string_view shown, std::string_view expected) {
  std::string what(kRowColumns[column].name);
  what += " is ";
  what += shown;
  what += ", not ";
  what += expected;
  return what;
}

std::string_view& TextOf(PlantRow& row, std::size_t column) {
  if (column == kFlowColumn) return row.flow;
  if (column == kReportColumn) return row.report;
  if (column == kPumpFaultsColumn) return row.pump_faults;
  if (column >= kFaultsColumn) return row.faults[column - kFaultsColumn];
  if (column >= kTargetColumn) return row.targets[column - kTargetColumn];
  return row.readouts[column - kReadoutColumn];
}

// Stores a whole number of a column of kind kTime, kWhole or kPeriod; false when it does not fit.
template <class T>
bool StoreWhole(PlantRow& row, std::size_t column, T value) {
  const auto fits = [value](auto bound) {
    using B = decltype(bound);
    return std::in_range<B>(value);
  };
  switch (kRowColumns[column].kind) {
    case ColumnKind::kTime:
      if (!fits(std::uint64_t{})) return false;
      row.t_ms = static_cast<std::uint64_t>(value);
      return true;
    case ColumnKind::kPeriod:
      if (!fits(std::uint32_t{})) return false;
      row.intervals[column - kIntervalColumn] = static_cast<std::uint32_t>(value);
      return true;
    default:
      if (!fits(std::int32_t{})) return false;
      (column < kPumpColumn ? row.openings[column - kOpeningColumn]
                            : row.pumps[column - kPumpColumn]) = static_cast<std::int32_t>(value);
      return true;
  }
}

// The index of kRowTasks, or its size; read for every row, twice for a plot.
std::size_t TaskIndex(std::string_view task) {
  static_assert(kRowTasks[0] == "Timer1" && kRowTasks[4] == "Timer5");
  if (task.size() != 6) return kRowTasks.size();
  if (task.starts_with("Timer") && task[5] >= '1' && task[5] <= '5') {
    return static_cast<std::size_t>(task[5] - '1');
  }
  return task == kRowTasks[kSampleTask] ? kSampleTask : kRowTasks.size();
}

// Whether a fault column's text ("heat_load=-0.05 sensor_bias=1") has a sensor fault on: then
// what the controller saw differs from the temperature.
bool SensorFaultIn(std::string_view faults) {
  while (!faults.empty()) {
    const std::size_t space = faults.find(' ');
    const std::string_view word = faults.substr(0, space);
    const std::string_view name = word.substr(0, word.find('='));
    if (name == "sensor_bias" || name == "sensor_noise" || name == "sensor_frozen") return true;
    if (space == std::string_view::npos) break;
    faults.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

// --- CSV ---

// Follows a CSV record as its bytes come, in as many parts as they come: fields quoted (RFC 4180)
// where they hold a comma, a quote or a line break. It ends at a line break outside quotes or at
// the end of the input. Keeps where each of the first fields lies in the record, so that the
// record is read in one pass over its bytes.
class RowReader::Csv {
 public:
  enum class Scan { kMore, kComplete, kBadQuote, kOpenQuote, kNone };

  void Start() {
    state_ = State::kFieldStart;
    size_ = 0;
    count_ = 0;
    newlines_ = 0;
  }

  // Goes on with `data`, the record's next bytes; `taken` of them are the record's.
  Scan Next(std::string_view data, std::size_t& taken) {
    const std::size_t n = data.size();
    std::size_t i = 0;
    const auto complete = [&](std::size_t at) {
      taken = at + 1;
      size_ += taken;
      terminated_ = true;
      return Scan::kComplete;
    };
    while (i < n) {
      switch (state_) {
        case State::kFieldStart:
          if (data[i] == '"') {
            Open(size_ + i + 1, true);
            state_ = State::kQuoted;
            ++i;
            break;
          }
          Open(size_ + i, false);
          state_ = State::kUnquoted;
          [[fallthrough]];
        case State::kUnquoted:
          // Unquoted fields one after the other without leaving the loop: most rows are.
          while (true) {
            while (i < n && data[i] != ',' && data[i] != '\n') ++i;
            if (i == n) break;
            Close(size_ + i);
            if (data[i] == '\n') return complete(i);
            ++i;
            if (i == n || data[i] == '"') {
              state_ = State::kFieldStart;
              break;
            }
            Open(size_ + i, false);
          }
          break;
        case State::kQuoted: {
          const void* quote = std::memchr(data.data() + i, '"', n - i);
          const std::size_t end =
              quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - data.data()) : n;
          newlines_ +=
              static_cast<std::size_t>(std::count(data.data() + i, data.data() + end, '\n'));
          i = end;
          if (i == n) break;
          state_ = State::kQuote;
          ++i;
          break;
        }
        case State::kQuote:  // a quote inside quotes: doubled, or the closing one
          if (data[i] == '"') {
            if (count_ <= kStored) fields_[count_ - 1].doubled = true;
            state_ = State::kQuoted;
            ++i;
            break;
          }
          Close(size_ + i - 1);
          state_ = State::kClosed;
          [[fallthrough]];
        case State::kClosed:
          if (data[i] == ',') {
            state_ = State::kFieldStart;
            ++i;
            break;
          }
          if (data[i] == '\n') return complete(i);
          if (data[i] != '\r') return Scan::kBadQuote;
          state_ = State::kClosedCr;
          ++i;
          break;
        case State::kClosedCr:
          if (data[i] == '\n') return complete(i);
          return Scan::kBadQuote;
      }
    }
    taken = n;
    size_ += n;
    return Scan::kMore;
  }

  // The input has ended.
  Scan End() {
    terminated_ = false;
    switch (state_) {
      case State::kFieldStart:
        if (size_ == 0) return Scan::kNone;
        Open(size_, false);
        Close(size_);
        return Scan::kComplete;
      case State::kUnquoted:
        Close(size_);
        return Scan::kComplete;
      case State::kQuoted:
        return Scan::kOpenQuote;
      case State::kQuote:
        Close(size_ - 1);
        return Scan::kComplete;
      case State::kClosed:
        return Scan::kComplete;
      case State::kClosedCr:
        return Scan::kBadQuote;
    }
    return Scan::kNone;
  }

  std::size_t Size() const { return size_; }    // bytes of the record so far
  std::size_t Count() const { return count_; }  // fields begun
  std::size_t Newlines() const { return newlines_; }
  bool Terminated() const { return terminated_; }

  // Field `i` (of the first kStored) of the complete `record`, unquoted.
  std::string_view Field(std::string_view record, std::size_t i) {
    const Bounds& f = fields_[i];
    std::string_view text = record.substr(f.begin, f.end - f.begin);
    if (!f.quoted) {
      // A CR before the line break ends the record, not the last field.
      if (terminated_ && i + 1 == count_ && !text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
      }
      return text;
    }
    if (!f.doubled) return text;
    std::string& out = unquoted_[i];
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
      out += text[k];
      if (text[k] == '"') ++k;  // the second of a doubled quote
    }
    return out;
  }

 private:
  enum class State { kFieldStart, kUnquoted, kQuoted, kQuote, kClosed, kClosedCr };
  // More fields than any header has are counted, not kept.
  static constexpr std::size_t kStored = kRowColumns.size();
  struct Bounds {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool quoted = false;
    bool doubled = false;
  };

  void Open(std::size_t begin, bool quoted) {
    if (count_ < kStored) fields_[count_] = Bounds{begin, begin, quoted, false};
    ++count_;
  }
  void Close(std::size_t end) {
    if (count_ <= kStored) fields_[count_ - 1].end = end;
  }

  State state_ = State::kFieldStart;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
  std::size_t newlines_ = 0;  // inside quotes
  bool terminated_ = false;
  std::array<Bounds, kStored> fields_{};
  // Each field unquoted into a string of its own: the row's views of them stay where they are.
  std::array<std::string, kStored> unquoted_;
};

// --- JSON lines ---

// Reads one line as a JSON object of the simulator's keys, by the events of nlohmann's parser:
// no document is built, and the first thing wrong stops the parse.
class RowReader::Json final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Into `row`; false with `error` set when the line is not such an object. `seen` tells which
  // keys it had.
  bool Read(std::string_view line, PlantRow& row, std::array<bool, kRowColumns.size()>& seen,
            std::string& error) {
    row_ = &row;
    seen_ = &seen;
    error_ = &error;
    depth_ = 0;
    column_ = kNoColumn;
    next_ = 0;
    value_due_ = false;
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      error = "an empty line, not a JSON object of the simulator's keys";
      return false;
    }
    try {
      // The text parser itself: json::sax_parse would bring the binary formats' readers along,
      // which these lines never are.
      auto input = nlohmann::detail::input_adapter(line.data(), line.data() + line.size());
      if (nlohmann::detail::parser<nlohmann::json, decltype(input)>(std::move(input))
              .sax_parse(this, true)) {
        return true;
      }
    } catch (const nlohmann::json::exception& e) {
      error = std::string("not valid JSON: ") + e.what();
    }
    if (error.empty()) error = "not valid JSON";
    return false;
  }

  bool null() override {
    if (depth_ != 0 && value_due_ && kRowColumns[column_].kind == ColumnKind::kSeen) {
      value_due_ = false;
      row_->seen[column_ - kSeenColumn] = PlantRow::kNoSeen;
      return true;
    }
    return Scalar("null");
  }
  bool boolean(bool value) override {
    const std::string shown = QuotedForMessage(value ? "true" : "false");
    if (!Value(shown)) return false;
    if (kRowColumns[column_].kind != ColumnKind::kFlag) return Wrong(shown);
    row_->stopped[column_ - kStoppedColumn] = value;
    return true;
  }
  bool number_integer(number_integer_t value) override {
    // Only a number with a minus sign comes here: 0 is "-0".
    const std::string shown = QuotedForMessage(value == 0 ? "-0" : std::to_string(value));
    if (!Value(shown)) return false;
    if (kRowColumns[column_].kind == ColumnKind::kOffset) {
      row_->offsets[column_ - kOffsetColumn] = value == 0 ? -0.0 : static_cast<double>(value);
      return true;
    }
    if (kRowColumns[column_].kind == ColumnKind::kSeen) {
      row_->seen[column_ - kSeenColumn] = value == 0 ? -0.0 : static_cast<double>(value);
      return true;
    }
    if (!IsWhole() || (value == 0 && kRowColumns[column_].kind != ColumnKind::kWhole) ||
        !StoreWhole(*row_, column_, value)) {
      return Wrong(shown);
    }
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (!Value(QuotedForMessage(std::to_string(value)))) return false;
    if (kRowColumns[column_].kind == ColumnKind::kOffset) {
      row_->offsets[column_ - kOffsetColumn] = static_cast<double>(value);
      return true;
    }
    if (kRowColumns[column_].kind == ColumnKind::kSeen) {
      row_->seen[column_ - kSeenColumn] = static_cast<double>(value);
      return true;
    }
    if (!IsWhole() || !StoreWhole(*row_, column_, value)) {
      return Wrong(QuotedForMessage(std::to_string(value)));
    }
    return true;
  }
  bool number_float(number_float_t value, const string_t& text) override {
    if (!Value(QuotedForMessage(text))) return false;
    if (kRowColumns[column_].kind == ColumnKind::kSeen) {
      row_->seen[column_ - kSeenColumn] = value;
      return true;
    }
    if (kRowColumns[column_].kind != ColumnKind::kOffset) return Wrong(QuotedForMessage(text));
    row_->offsets[column_ - kOffsetColumn] = value;
    return true;
  }
  bool string(string_t& value) override {
    if (!Value("a string")) return false;
    const ColumnKind kind = kRowColumns[column_].kind;
    if (kind == ColumnKind::kTask) {
      const std::size_t task = TaskIndex(value);
      if (task == kRowTasks.size()) {
        return Error(Bad(column_, QuotedForMessage(value), Expected(kind)));
      }
      row_->task = kRowTasks[task];
      return true;
    }
    if (kind != ColumnKind::kText) {
      return Error(std::string(kRowColumns[column_].name) + " is a string");
    }
    // The parser's own string may be taken; the row's view is of the one kept here.
    std::string& kept = texts_[column_];
    kept.swap(value);
    TextOf(*row_, column_) = kept;
    return true;
  }
  bool binary(binary_t&) override { return Scalar("binary"); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    return Container("an object");
  }
  bool key(string_t& key) override {
    std::size_t column = kNoColumn;
    // The simulator writes its keys in order: the next one is tried first.
    if (next_ < kRowColumns.size() && kRowColumns[next_].name == key) {
      column = next_;
    } else {
      for (std::size_t c = 0; c < kRowColumns.size(); ++c) {
        if (kRowColumns[c].name == key) column = c;
      }
    }
    if (column == kNoColumn) return Error("key " + QuotedForMessage(key) + " is unknown");
    if ((*seen_)[column]) return Error("key \"" + key + "\" comes twice");
    (*seen_)[column] = true;
    column_ = column;
    next_ = column + 1;
    value_due_ = true;
    return true;
  }
  bool end_object() override {
    depth_ = 0;
    next_ = 0;
    return true;
  }
  bool start_array(std::size_t) override { return Container("an array"); }
  bool end_array() override { return false; }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& e) override {
    // A number too large for a double is a value of its column that is wrong.
    if (e.id == 406 && value_due_) {
      return Wrong(QuotedForMessage(last_token));
    }
    // "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error ...;
    // last read: '...'": the reason, without the bytes read, which may be anything.
    std::string what = e.what();
    if (const std::size_t at = what.find(", column "); at != std::string::npos) {
      if (const std::size_t colon = what.find(": ", at); colon != std::string::npos) {
        what.erase(0, colon + 2);
      }
    } else if (const std::size_t bracket = what.find("] "); bracket != std::string::npos) {
      what.erase(0, bracket + 2);
    }
    const std::string read = "; last read: '" + last_token + "'";
    if (const std::size_t at = what.find(read); at != std::string::npos) {
      what.erase(at, read.size());
    }
    return Error("not valid JSON at column " + std::to_string(position) + ": " + what);
  }

 private:
  static constexpr std::size_t kNoColumn = kRowColumns.size();

  bool Error(std::string what) {
    *error_ = std::move(what);
    return false;
  }
  // A value begins: it must be one of a key. `shown` is what it is, for the message.
  bool Value(std::string_view shown) {
    value_due_ = false;
    if (depth_ != 0) return true;
    return Error(std::string(shown) + ", not a JSON object of the simulator's keys");
  }
  bool IsWhole() const {
    const ColumnKind kind = kRowColumns[column_].kind;
    return kind == ColumnKind::kTime || kind == ColumnKind::kWhole || kind == ColumnKind::kPeriod;
  }
  // A value that is not of its column's kind; `shown` is quoted already, or "an array".
  bool Wrong(std::string_view shown) {
    const ColumnKind kind = kRowColumns[column_].kind;
    return Error(Bad(column_, shown,
                     kind == ColumnKind::kFlag   ? "true or false"
                     : kind == ColumnKind::kTask ? "a string"
                                                 : Expected(kind)));
  }
  bool Scalar(std::string_view text) {
    const std::string shown = QuotedForMessage(text);
    return Value(shown) && Wrong(shown);
  }
  bool Container(std::string_view what) { return Value(what) && Wrong(what); }

  PlantRow* row_ = nullptr;
  std::array<bool, kRowColumns.size()>* seen_ = nullptr;
  std::string* error_ = nullptr;
  int depth_ = 0;
  std::size_t column_ = kNoColumn;
  std::size_t next_ = 0;
  bool value_due_ = false;  // a key has come, its value not yet
  std::array<std::string, kRowColumns.size()> texts_;
};

// --- the reader ---

RowReader::RowReader(RowHandler on_row) : on_row_(std::move(on_row)) {}
RowReader::~RowReader() = default;

bool RowReader::Fail(std::size_t line, std::string what) {
  error_ = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool RowReader::Feed(std::string_view chunk) {
  if (Refused() || stopped_ || finished_) return false;
  if (!started_) {
    const std::size_t want = std::min(kByteOrderMark.size() - start_.size(), chunk.size());
    start_.append(chunk.substr(0, want));
    chunk.remove_prefix(want);
    if (start_.size() < kByteOrderMark.size()) return true;
    started_ = true;
    if (start_ != kByteOrderMark && !FeedData(start_)) return false;
  }
  return FeedData(chunk);
}

bool RowReader::FeedData(std::string_view data) {
  while (!data.empty()) {
    const std::size_t have = pending_.size();
    // The first line is judged sooner unless it is a JSON object.
    const bool first_csv = !format_ && (have ? pending_[0] : data[0]) != '{';
    const std::size_t bound = first_csv ? kFirstLineJudged : kMaxRowBytes;
    // Never more than one byte beyond the bound is looked at.
    const std::string_view part = data.substr(0, bound + 1 - have);
    std::size_t taken = part.size();
    bool complete = false;
    if (format_ == OutputFormat::kCsv) {
      switch (csv_->Next(part, taken)) {
        case Csv::Scan::kComplete:
          complete = true;
          break;
        case Csv::Scan::kBadQuote:
          return Fail(
              line_, "field " + std::to_string(csv_->Count()) + " goes on after its closing quote");
        default:
          break;
      }
    } else if (const void* end = std::memchr(part.data(), '\n', part.size())) {
      taken = static_cast<std::size_t>(static_cast<const char*>(end) - part.data()) + 1;
      complete = true;
    }
    if (!complete) {
      if (have + taken > bound) {
        if (first_csv) {
          pending_.append(part.substr(0, taken));
          return Fail(1, "not the simulator's CSV header, nor a JSON object: " +
                             QuotedForMessage(pending_));
        }
        return Fail(line_, "the row is longer than " + std::to_string(kMaxRowBytes >> 20) +
                               " MiB, which no row is");
      }
      pending_.append(part.substr(0, taken));
      data.remove_prefix(taken);
      continue;
    }
    std::string_view record = data.substr(0, taken);
    if (have != 0) {
      pending_.append(record);
      record = pending_;
    }
    data.remove_prefix(taken);
    if (!Take(record)) return false;
    pending_.clear();
  }
  return true;
}

bool RowReader::Finish() {
  if (Refused() || stopped_ || finished_) return false;
  finished_ = true;
  if (!started_) {
    started_ = true;
    if (!FeedData(start_)) return false;
  }
  if (!format_) {
    if (pending_.empty()) return Fail(1, "the input is empty");
    if (!Take(pending_)) return false;
  } else if (format_ == OutputFormat::kCsv) {
    switch (csv_->End()) {
      case Csv::Scan::kComplete:
        if (!Take(pending_)) return false;
        break;
      case Csv::Scan::kOpenQuote:
        return Fail(line_, "a quoted field is not closed before the end of the input");
      case Csv::Scan::kBadQuote:
        return Fail(line_,
                    "field " + std::to_string(csv_->Count()) + " goes on after its closing quote");
      default:
        break;
    }
  } else if (!pending_.empty()) {
    if (!Take(pending_)) return false;
  }
  pending_.clear();
  if (rows_ == 0 && !stopped_) return Fail(2, "no rows");
  return !stopped_;
}

RowReader::Status RowReader::ReadFile(std::FILE* file) {
  std::vector<char> buffer(1 << 16);
  while (true) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n < buffer.size() && std::ferror(file)) {
      const int error = errno;
      // What was read before the failure may show a bad line, which is the better report.
      if (n > 0 && !Feed(std::string_view(buffer.data(), n))) {
        return Refused() ? Status::kRefused : Status::kStopped;
      }
      errno = error;
      return Status::kCannotRead;
    }
    if (n > 0 && !Feed(std::string_view(buffer.data(), n))) {
      return Refused() ? Status::kRefused : Status::kStopped;
    }
    if (n < buffer.size()) {
      if (Finish()) return Status::kDone;
      return Refused() ? Status::kRefused : Status::kStopped;
    }
  }
}

// One complete record: the first line, or a row.
bool RowReader::Take(std::string_view record) {
  if (!format_) return FirstLine(WithoutLineEnd(record));
  if (*format_ == OutputFormat::kJsonl) return JsonRow(WithoutLineEnd(record));
  return CsvRow(record);
}

bool RowReader::CsvRow(std::string_view record) {
  const std::size_t columns = ColumnCount(groups_);
  const std::size_t count = csv_->Count();
  if (count != columns) {
    return Fail(line_, std::to_string(count) + (count == 1 ? " field" : " fields") +
                           " where the header has " + std::to_string(columns));
  }
  // Every field of the row is set anew: the row is not cleared.
  PlantRow& row = row_;
  for (std::size_t k = 0; k < columns; ++k) {
    const std::string_view text = csv_->Field(record, k);
    const std::size_t i = ColumnAt(groups_, k);
    const ColumnKind kind = kRowColumns[i].kind;
    bool ok = true;
    switch (kind) {
      case ColumnKind::kTime:
        ok = ParseNumber(text, row.t_ms);
        break;
      case ColumnKind::kWhole:
        ok = ParseNumber(
            text, i < kPumpColumn ? row.openings[i - kOpeningColumn] : row.pumps[i - kPumpColumn]);
        break;
      case ColumnKind::kPeriod:
        ok = ParseNumber(text, row.intervals[i - kIntervalColumn]);
        break;
      case ColumnKind::kTask: {
        const std::size_t task = TaskIndex(text);
        ok = task < kRowTasks.size();
        if (ok) row.task = kRowTasks[task];
        break;
      }
      case ColumnKind::kOffset: {
        double value = 0;
        ok = ParseNumber(text, value) && std::isfinite(value);
        row.offsets[i - kOffsetColumn] = value;
        break;
      }
      case ColumnKind::kFlag:
        ok = text == "0" || text == "1";
        row.stopped[i - kStoppedColumn] = text == "1";
        break;
      case ColumnKind::kText:
        TextOf(row, i) = text;
        break;
      case ColumnKind::kSeen: {
        double value = PlantRow::kNoSeen;
        ok = text.empty() || (ParseNumber(text, value) && std::isfinite(value));
        row.seen[i - kSeenColumn] = value;
        break;
      }
    }
    if (!ok) return Fail(line_, Bad(i, QuotedForMessage(text), Expected(kind)));
  }
  if (!Hand(row)) return false;
  line_ += csv_->Newlines() + (csv_->Terminated() ? 1 : 0);
  csv_->Start();
  return true;
}

bool RowReader::JsonRow(std::string_view line) {
  PlantRow row;
  std::array<bool, kRowColumns.size()> seen{};
  std::string error;
  if (!json_->Read(line, row, seen, error)) return Fail(line_, error);
  if (rows_ == 0) groups_ = RowGroups{seen[kTargetColumn], seen[kFaultsColumn]};
  for (std::size_t i = 0; i < kRowColumns.size(); ++i) {
    if (HasColumn(groups_, i) && !seen[i]) {
      return Fail(line_, "key \"" + std::string(kRowColumns[i].name) + "\" is missing");
    }
    if (!HasColumn(groups_, i) && seen[i]) {
      return Fail(line_, "key \"" + std::string(kRowColumns[i].name) +
                             "\" was not in the first line's object");
    }
  }
  if (!Hand(row)) return false;
  ++line_;
  return true;
}

bool RowReader::FirstLine(std::string_view line) {
  if (!line.empty() && line.front() == '{') {
    format_ = OutputFormat::kJsonl;
    json_ = std::make_unique<Json>();
    // The first line is a row of its own.
    return JsonRow(line);
  }
  const auto groups = std::find_if(kGroupSets.begin(), kGroupSets.end(),
                                   [line](RowGroups g) { return line == Header(g); });
  if (groups == kGroupSets.end()) {
    return Fail(1, "not the simulator's CSV header, nor a JSON object: " + QuotedForMessage(line));
  }
  groups_ = *groups;
  format_ = OutputFormat::kCsv;
  csv_ = std::make_unique<Csv>();
  csv_->Start();
  ++line_;
  return true;
}

bool RowReader::Hand(PlantRow& row) {
  if (rows_ != 0 && row.t_ms < last_t_ms_) {
    return Fail(line_, "t_ms " + std::to_string(row.t_ms) + " comes before the row above's " +
                           std::to_string(last_t_ms_));
  }
  ++rows_;
  last_t_ms_ = row.t_ms;
  if (!on_row_(row, line_)) {
    stopped_ = true;
    return false;
  }
  return true;
}

// --- the table of a plot ---

void RowTableBuilder::Reserve(std::size_t rows) {
  table_.times_.reserve(rows);
  table_.values_.reserve(rows);
}

void RowTableBuilder::Add(const PlantRow& row, bool with_targets) {
  const std::size_t task = TaskIndex(row.task);
  std::array<float, kTrendValueCount> v;
  v.fill(std::numeric_limits<float>::quiet_NaN());
  // A failed run's branch: the task of a row per run; in a sample, the branch whose target
  // text, now or in the row above (it may have changed since the run), the report names.
  if (!row.report.empty()) {
    if (task < 3) {
      v[kFailed1 + task] = 1;
    } else if (task == kSampleTask) {
      bool named = false;
      std::array<bool, 3> of_branch{};
      for (std::size_t i = 0; i < 3 && with_targets; ++i) {
        of_branch[i] = row.report == ConvertErrorMessage(row.targets[i]) + "." ||
                       row.report == ConvertErrorMessage(last_target_[i]) + ".";
        named = named || of_branch[i];
      }
      for (std::size_t i = 0; i < 3; ++i) {
        if (of_branch[i] || !named) v[kFailed1 + i] = 1;
      }
    }
  }
  std::int64_t total = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    v[kTemperature1 + i] = static_cast<float>(TemperatureOf(row.offsets[i]));
    v[kOpening1 + i] = static_cast<float>(row.openings[i]);
    v[kPump1 + i] = static_cast<float>(row.pumps[i]);
    total += row.pumps[i];
    if (with_targets) {
      // Targets change rarely: the value of the row above is read again only for a new text.
      if (row.targets[i] != last_target_[i] || !have_target_[i]) {
        last_target_[i].assign(row.targets[i]);
        have_target_[i] = true;
        const std::optional<Extended> value = TryTextToExtended(row.targets[i], separator_);
        last_value_[i] = value ? static_cast<float>(*value) : v[kTarget1 + i];
      }
      v[kTarget1 + i] = last_value_[i];
    }
    // Rows without the fault columns have no fault texts.
    if (SensorFaultIn(row.faults[i])) v[kSeen1 + i] = static_cast<float>(row.seen[i]);
  }
  // The pump staging leaves the valve total in the pump gauges: pump 1 the part over the
  // hundreds, pumps 2 and 3 a hundred each.
  v[kValveThird] = static_cast<float>(static_cast<double>(total) / 3.0);
  std::int32_t flow = 0;
  if (ParseNumber(row.flow, flow)) v[kFlow] = static_cast<float>(flow);
  if (task != kSampleTask) table_.sampled_ = false;
  table_.times_.push_back(row.t_ms);
  table_.values_.push_back(v);
}

RowTable RowTableBuilder::Take(OutputFormat format, bool with_targets) {
  table_.format_ = format;
  table_.with_targets_ = with_targets;
  return std::move(table_);
}

namespace {

// The table of what `read` reads with the reader it is given.
template <class Read>
ReadRowsResult TableOf(DecimalSeparator separator, std::size_t rows, Read read) {
  RowTableBuilder builder(separator);
  builder.Reserve(rows);
  const RowReader* self = nullptr;
  RowReader reader([&](const PlantRow& row, std::size_t) {
    builder.Add(row, self->WithTargets());
    return true;
  });
  self = &reader;
  ReadRowsResult result;
  const RowReader::Status status = read(reader);
  if (status == RowReader::Status::kCannotRead) {
    result.read_errno = errno;
  } else if (status != RowReader::Status::kDone) {
    result.error = reader.Error();
  } else {
    result.table = builder.Take(*reader.Format(), reader.WithTargets());
  }
  return result;
}

}  // namespace

ReadRowsResult ReadRows(std::string_view input, DecimalSeparator separator) {
  // About a row a line.
  const auto lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  return TableOf(separator, lines, [input](RowReader& reader) {
    return reader.Feed(input) && reader.Finish() ? RowReader::Status::kDone
                                                 : RowReader::Status::kRefused;
  });
}

ReadRowsResult ReadRows(std::FILE* file, DecimalSeparator separator) {
  return TableOf(separator, 0, [file](RowReader& reader) { return reader.ReadFile(file); });
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> RowTable::Span() const {
  if (times_.empty()) return std::nullopt;
  return std::make_pair(times_.front(), times_.back());
}

void RowTable::Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const {
  if (times_.empty() || from_ms > to_ms) return;
  auto it = std::lower_bound(times_.begin(), times_.end(), from_ms);
  if (it != times_.begin()) --it;
  TrendEnvelope e;
  for (auto row = static_cast<std::size_t>(it - times_.begin());
       row < times_.size() && times_[row] <= to_ms; ++row) {
    for (std::size_t k = 0; k < kTrendValueCount; ++k) e.last[k] = values_[row][k];
    e.min = e.max = e.last;
    visit(times_[row], e);
  }
}

std::optional<std::string> InputsRefused(const std::vector<std::string>& inputs,
                                         std::size_t labels) {
  const std::size_t count = std::max<std::size_t>(inputs.size(), 1);
  if (labels > count) {
    return "--label given " + std::to_string(labels) + " times for " + std::to_string(count) +
           (count == 1 ? " input" : " inputs");
  }
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
    return "the standard input (-) is given more than once";
  }
  return std::nullopt;
}

}  // namespace jtx
