/*
 * Rows become text in one growing buffer, which goes to the sink only between rows, so that no
 * chunk splits a row. CSV rows without fault columns reserve their room once and are written
 * through a raw pointer. JSON lines and rows with fault columns go field by field, each value
 * behind a prefix prepared in the constructor. Both ways share the cached offset texts and
 * `used_`, the end of the valid output. A caller wants Header before the first Row and Flush after
 * the last.
 */
#include "rows/row_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "rows/row_columns.h"

namespace jtx {
namespace {

// Rows are handed on in chunks of about this size.
constexpr std::size_t kFlushAt = 1 << 16;

// The longest whole number and the longest shortest double.
constexpr std::size_t kNumberRoom = 24;

// Copies `text` to `out`; an empty view may have no bytes behind it at all.
char* Copy(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Spaces alone do not call for quotes, and an empty text gives an empty field without them.
bool NeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

RowWriter::RowWriter(OutputFormat format, RowGroups groups, OutputSink sink)
    : format_(format), groups_(groups), sink_(std::move(sink)) {
  // Every column gets a prefix, whatever groups are asked for, so that a column's key is also its
  // index here. For a column named x, key 0 gives `{"x":` in JSON lines and a later key `,"x":`;
  // in CSV these are nothing and a comma.
  for (std::size_t key = 0; key < kRowColumns.size(); ++key) {
    std::string prefix;
    if (key != 0) prefix += ',';
    if (format_ == OutputFormat::kJsonl) {
      if (key == 0) prefix += '{';
      prefix += '"';
      prefix += kRowColumns[key].name;
      prefix += "\":";
    }
    prefixes_.push_back(std::move(prefix));
  }
  buffer_.resize(kFlushAt + 1024);
}

RowWriter::~RowWriter() = default;

void RowWriter::Header() {
  if (format_ != OutputFormat::kCsv) return;
  // The names must come in the order in which the row methods write the fields, or values would
  // stand under the wrong names.
  for (std::size_t k = 0; k < ColumnCount(groups_); ++k) {
    if (k != 0) Put(",");
    Put(kRowColumns[ColumnAt(groups_, k)].name);
  }
  Put("\n");
}

void RowWriter::Row(const PlantRow& row) {
  if (format_ == OutputFormat::kCsv) return CsvRow(row);
  // The time must go first: its prefix alone has no comma and opens the JSON object.
  Number(kTimeColumn, row.t_ms);
  Text(kTaskColumn, row.task);
  for (std::size_t i = 0; i < 3; ++i) Number(kOpeningColumn + i, row.openings[i]);
  for (std::size_t i = 0; i < 3; ++i) Offset(kOffsetColumn + i, i, row.offsets[i]);
  for (std::size_t i = 0; i < 3; ++i) Text(kReadoutColumn + i, row.readouts[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kIntervalColumn + i, row.intervals[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kPumpColumn + i, row.pumps[i]);
  for (std::size_t i = 0; i < 3; ++i) Flag(kStoppedColumn + i, row.stopped[i]);
  Text(kFlowColumn, row.flow);
  Text(kReportColumn, row.report);
  if (groups_.targets) {
    for (std::size_t i = 0; i < 3; ++i) Text(kTargetColumn + i, row.targets[i]);
  }
  if (groups_.faults) {
    for (std::size_t i = 0; i < 3; ++i) Text(kFaultsColumn + i, row.faults[i]);
    Text(kPumpFaultsColumn, row.pump_faults);
    for (std::size_t i = 0; i < 3; ++i) Seen(kSeenColumn + i, row.seen[i]);
  }
  Put(format_ == OutputFormat::kJsonl ? "}\n" : "\n");
  if (used_ >= kFlushAt) Flush();
}

namespace {

// Whole numbers up to this are written from a table: openings, pumps and periods.
constexpr std::int64_t kTabled = 2000;

struct NumberText {
  char text[4];
  std::uint8_t size;
};

// Built at first use. Four characters hold the largest entry, 1999; a shorter one is filled up
// with zero bytes, so 42 is '4', '2', 0, 0 with size 2.
const std::array<NumberText, kTabled>& NumberTable() {
  static const std::array<NumberText, kTabled> table = [] {
    std::array<NumberText, kTabled> t{};
    for (std::int64_t i = 0; i < kTabled; ++i) {
      const auto result = std::to_chars(t[i].text, t[i].text + sizeof t[i].text, i);
      t[i].size = static_cast<std::uint8_t>(result.ptr - t[i].text);
    }
    return t;
  }();
  return table;
}

// `out` needs four bytes of room even for a single digit: 7 writes four but moves on by one, and
// the next field overwrites the zero bytes. Negative values and those from 2000 up are formatted
// each time.
char* PutNumber(char* out, std::int64_t value) {
  if (value >= 0 && value < kTabled) {
    const NumberText& n = NumberTable()[static_cast<std::size_t>(value)];
    std::memcpy(out, n.text, sizeof n.text);  // the whole entry: the room is there
    return out + n.size;
  }
  return std::to_chars(out, out + kNumberRoom, value).ptr;
}

}  // namespace

// A CSV row written in one piece into room reserved once for its longest form.
void RowWriter::CsvRow(const PlantRow& row) {
  if (groups_.faults) return CsvRowWithFaults(row);
  std::size_t texts = row.task.size() + row.flow.size() + row.report.size();
  for (std::size_t i = 0; i < 3; ++i) texts += row.readouts[i].size() + row.targets[i].size();
  // Each field's separator and value (an offset is copied as its whole entry), the texts
  // quoted with every byte doubled, the line's end.
  constexpr std::size_t kFieldRoom = 1 + sizeof(OffsetText::text) + 2;
  // This is the row's only call of Room, since another could move the buffer under `out`. A text
  // of n bytes takes at most 2n + 3 (comma, two quotes, each byte doubled), within the 35 + 2n
  // counted for it. Targets are counted even when they are not written.
  char* const begin = Room(kRowColumns.size() * kFieldRoom + 2 * texts + 1);
  char* out = begin;
  const auto text = [&out](std::string_view t) {
    *out++ = ',';
    if (!NeedsQuotes(t)) {
      out = Copy(out, t);
      return;
    }
    *out++ = '"';
    for (const char c : t) {
      if (c == '"') *out++ = '"';
      *out++ = c;
    }
    *out++ = '"';
  };
  const auto number = [&out](std::int64_t value) {
    *out++ = ',';
    out = PutNumber(out, value);
  };
  // The first field has no comma before it, so it does not go through `number`.
  out = std::to_chars(out, out + kNumberRoom, row.t_ms).ptr;
  text(row.task);
  for (std::size_t i = 0; i < 3; ++i) number(row.openings[i]);
  for (std::size_t i = 0; i < 3; ++i) {
    const OffsetText& offset = OffsetOf(i, row.offsets[i]);
    *out++ = ',';
    // All 32 bytes are copied, but only `size` of them count; what follows overwrites the rest.
    std::memcpy(out, offset.text, sizeof offset.text);
    out += offset.size;
  }
  for (std::size_t i = 0; i < 3; ++i) text(row.readouts[i]);
  for (std::size_t i = 0; i < 3; ++i) number(row.intervals[i]);
  for (std::size_t i = 0; i < 3; ++i) number(row.pumps[i]);
  for (std::size_t i = 0; i < 3; ++i) {
    *out++ = ',';
    *out++ = row.stopped[i] ? '1' : '0';
  }
  text(row.flow);
  text(row.report);
  if (groups_.targets) {
    for (std::size_t i = 0; i < 3; ++i) text(row.targets[i]);
  }
  *out++ = '\n';
  used_ += static_cast<std::size_t>(out - begin);
  if (used_ >= kFlushAt) Flush();
}

// With the fault columns: field by field, as JSON lines are; only a plant with faults has them.
void RowWriter::CsvRowWithFaults(const PlantRow& row) {
  // Each of these calls may move the buffer, so no pointer into it is kept from one field to the
  // next.
  Number(kTimeColumn, row.t_ms);
  Text(kTaskColumn, row.task);
  for (std::size_t i = 0; i < 3; ++i) Number(kOpeningColumn + i, row.openings[i]);
  for (std::size_t i = 0; i < 3; ++i) Offset(kOffsetColumn + i, i, row.offsets[i]);
  for (std::size_t i = 0; i < 3; ++i) Text(kReadoutColumn + i, row.readouts[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kIntervalColumn + i, row.intervals[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kPumpColumn + i, row.pumps[i]);
  for (std::size_t i = 0; i < 3; ++i) Flag(kStoppedColumn + i, row.stopped[i]);
  Text(kFlowColumn, row.flow);
  Text(kReportColumn, row.report);
  if (groups_.targets) {
    for (std::size_t i = 0; i < 3; ++i) Text(kTargetColumn + i, row.targets[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) Text(kFaultsColumn + i, row.faults[i]);
  Text(kPumpFaultsColumn, row.pump_faults);
  for (std::size_t i = 0; i < 3; ++i) Seen(kSeenColumn + i, row.seen[i]);
  Put("\n");
  if (used_ >= kFlushAt) Flush();
}

void RowWriter::Seen(std::size_t key, double value) {
  Put(prefixes_[key]);
  // NaN stands for no value: an empty CSV field, or null, as JSON has no NaN. The prefix is
  // already written, so later fields keep their places.
  if (std::isnan(value)) {
    if (format_ == OutputFormat::kJsonl) Put("null");
    return;
  }
  char* out = Room(kNumberRoom + 8);
  used_ = static_cast<std::size_t>(std::to_chars(out, out + kNumberRoom + 8, value).ptr -
                                   buffer_.data());
}

// Bits are compared because 0.0 and -0.0 are equal as doubles but are written "0" and "-0".
// `known` is needed because the bits of 0.0 are 0, just like those of an unused entry.
const RowWriter::OffsetText& RowWriter::OffsetOf(std::size_t branch, double value) {
  OffsetText& cached = offsets_[branch];
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (!cached.known || cached.bits != bits) {
    const auto result = std::to_chars(cached.text, cached.text + sizeof cached.text, value);
    cached.size = static_cast<std::uint8_t>(result.ptr - cached.text);
    cached.bits = bits;
    cached.known = true;
  }
  return cached;
}

bool RowWriter::Flush() {
  // The sink stands before `ok_`, so later chunks still reach it after a failure, while the
  // failure itself is kept. The buffer is emptied either way.
  if (used_ != 0) ok_ = sink_(std::string_view(buffer_.data(), used_)) && ok_;
  used_ = 0;
  return ok_;
}

// Leaves `used_` to the caller; the pointer holds only until the next call. With 60000 of 66560
// bytes used, a request for 10000 finds 6560 free and doubles the buffer to 133120.
char* RowWriter::Room(std::size_t n) {
  if (buffer_.size() - used_ < n) buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
  return buffer_.data() + used_;
}

void RowWriter::Put(std::string_view text) {
  Copy(Room(text.size()), text);
  used_ += text.size();
}

// A whole number of 64 bits takes at most 20 characters, sign included, so the conversion cannot
// run out of room.
template <class Whole>
void RowWriter::Number(std::size_t key, Whole value) {
  const std::string& prefix = prefixes_[key];
  char* out = Room(prefix.size() + kNumberRoom);
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  used_ =
      static_cast<std::size_t>(std::to_chars(out, out + kNumberRoom, value).ptr - buffer_.data());
}

// The shortest decimal that reads back as the same double.
void RowWriter::Offset(std::size_t key, std::size_t branch, double value) {
  // The cached text lies outside the buffer, so Room may move the buffer while `cached` is in use.
  const OffsetText& cached = OffsetOf(branch, value);
  const std::string& prefix = prefixes_[key];
  char* out = Room(prefix.size() + cached.size);
  std::memcpy(out, prefix.data(), prefix.size());
  std::memcpy(out + prefix.size(), cached.text, cached.size);
  used_ += prefix.size() + cached.size;
}

void RowWriter::Flag(std::size_t key, bool value) {
  Put(prefixes_[key]);
  if (format_ == OutputFormat::kJsonl) {
    Put(value ? "true" : "false");
  } else {
    Put(value ? "1" : "0");
  }
}

void RowWriter::Text(std::size_t key, std::string_view text) {
  const std::string& prefix = prefixes_[key];
  if (format_ == OutputFormat::kCsv && !NeedsQuotes(text)) {
    char* out = Room(prefix.size() + text.size());
    std::memcpy(out, prefix.data(), prefix.size());
    Copy(out + prefix.size(), text);
    used_ += prefix.size() + text.size();
    return;
  }
  // Quoted: each byte becomes at most two (CSV) or six (JSON's \u00XX), between two quotes.
  char* const begin = Room(prefix.size() + 2 + 6 * text.size());
  char* out = begin;
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  *out++ = '"';
  if (format_ == OutputFormat::kCsv) {
    for (const char c : text) {
      if (c == '"') *out++ = '"';
      *out++ = c;
    }
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
      // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
      // character. As unsigned it is copied unchanged.
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        *out++ = '\\';
        *out++ = c;
      } else if (u < 0x20) {
        std::memcpy(out, "\\u00", 4);
        out += 4;
        *out++ = kHex[u >> 4];
        *out++ = kHex[u & 0xF];
      } else {
        *out++ = c;
      }
    }
  }
  *out++ = '"';
  used_ += static_cast<std::size_t>(out - begin);
}

}  // namespace jtx
