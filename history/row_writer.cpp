/*
 * Turns plant rows into CSV or JSON-lines text and hands it to a sink in chunks. Row passes its
 * values to Number, Offset, Flag and Text, which share Key for the comma and the JSON name and
 * append to one buffer. Once that buffer reaches kFlushAt, Row calls Flush. For CSV, Header has to
 * come before the first Row, and the caller must call Flush after the last one, since the
 * destructor hands nothing on.
 */
#include "history/row_writer.h"

#include <array>
#include <charconv>
#include <utility>

namespace jtx {
namespace {

// Rows are handed on in chunks of about this size.
constexpr std::size_t kFlushAt = 1 << 16;

// The columns must stand in the order in which Row writes its values: a CSV field carries no name,
// so a swap here would mislabel the data.
constexpr const char* kHeader =
    "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,readout3,"
    "interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,flow,report";
constexpr const char* kTargetsHeader = ",target1,target2,target3";

constexpr std::array<const char*, 3> kOpening{"opening1", "opening2", "opening3"};
constexpr std::array<const char*, 3> kOffset{"offset1", "offset2", "offset3"};
constexpr std::array<const char*, 3> kReadout{"readout1", "readout2", "readout3"};
constexpr std::array<const char*, 3> kInterval{"interval1", "interval2", "interval3"};
constexpr std::array<const char*, 3> kPump{"pump1", "pump2", "pump3"};
constexpr std::array<const char*, 3> kStopped{"stopped1", "stopped2", "stopped3"};
constexpr std::array<const char*, 3> kTarget{"target1", "target2", "target3"};

}  // namespace

RowWriter::RowWriter(OutputFormat format, bool with_targets, OutputSink sink)
    : format_(format), with_targets_(with_targets), sink_(std::move(sink)) {
  // Room for a chunk plus the row that carries it over the limit; longer texts just make the
  // string grow.
  buffer_.reserve(kFlushAt + 1024);
}

RowWriter::~RowWriter() = default;

void RowWriter::Header() {
  if (format_ != OutputFormat::kCsv) return;
  buffer_ += kHeader;
  if (with_targets_) buffer_ += kTargetsHeader;
  buffer_ += '\n';
}

void RowWriter::Row(const PlantRow& row) {
  first_ = true;
  if (format_ == OutputFormat::kJsonl) buffer_ += '{';
  Number("t_ms", static_cast<std::int64_t>(row.t_ms));
  Text("task", row.task);
  for (std::size_t i = 0; i < 3; ++i) Number(kOpening[i], row.openings[i]);
  for (std::size_t i = 0; i < 3; ++i) Offset(kOffset[i], row.offsets[i]);
  for (std::size_t i = 0; i < 3; ++i) Text(kReadout[i], row.readouts[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kInterval[i], row.intervals[i]);
  for (std::size_t i = 0; i < 3; ++i) Number(kPump[i], row.pumps[i]);
  for (std::size_t i = 0; i < 3; ++i) Flag(kStopped[i], row.stopped[i]);
  Text("flow", row.flow);
  Text("report", row.report);
  if (with_targets_) {
    for (std::size_t i = 0; i < 3; ++i) Text(kTarget[i], row.targets[i]);
  }
  buffer_ += format_ == OutputFormat::kJsonl ? "}\n" : "\n";
  // Checked only between rows, so a chunk ends with a whole row.
  if (buffer_.size() >= kFlushAt) Flush();
}

bool RowWriter::Flush() {
  // The sink is called before ok_ is looked at, so later chunks are still offered after a failure
  // while ok_ stays false.
  if (!buffer_.empty()) ok_ = sink_(buffer_) && ok_;
  buffer_.clear();
  return ok_;
}

void RowWriter::Key(const char* key) {
  if (!first_) buffer_ += ',';
  first_ = false;
  if (format_ == OutputFormat::kJsonl) {
    buffer_ += '"';
    buffer_ += key;
    buffer_ += "\":";
  }
}

template <typename T>
void RowWriter::Append(T value) {
  // Enough for both types used: an int64_t takes at most 20 characters, the shortest form of a
  // double at most 24.
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  buffer_.append(digits, result.ptr);
}

void RowWriter::Number(const char* key, std::int64_t value) {
  Key(key);
  Append(value);
}

// The shortest decimal that reads back as the same double.
void RowWriter::Offset(const char* key, double value) {
  Key(key);
  Append(value);
}

void RowWriter::Flag(const char* key, bool value) {
  Key(key);
  if (format_ == OutputFormat::kJsonl) {
    buffer_ += value ? "true" : "false";
  } else {
    buffer_ += value ? '1' : '0';
  }
}

void RowWriter::Text(const char* key, std::string_view text) {
  Key(key);
  if (format_ == OutputFormat::kJsonl) {
    JsonString(text);
  } else {
    CsvField(text);
  }
}

void RowWriter::CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    buffer_ += text;
    return;
  }
  buffer_ += '"';
  for (char c : text) {
    // A quote inside a quoted field is doubled: 5" is written as "5""".
    if (c == '"') buffer_ += '"';
    buffer_ += c;
  }
  buffer_ += '"';
}

void RowWriter::JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  buffer_ += '"';
  for (char c : text) {
    // Unsigned because char may be signed: UTF-8 bytes from 0x80 up would then be negative and be
    // escaped as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      buffer_ += '\\';
      buffer_ += c;
    } else if (u < 0x20) {
      buffer_ += "\\u00";
      buffer_ += kHex[u >> 4];
      buffer_ += kHex[u & 0xF];
    } else {
      buffer_ += c;
    }
  }
  buffer_ += '"';
}

}  // namespace jtx
