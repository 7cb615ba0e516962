#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "history/row.h"

namespace jtx {

enum class OutputFormat { kCsv, kJsonl };

// Receives the output in chunks; returns false when it could not be written.
using OutputSink = std::function<bool(std::string_view chunk)>;

// Writes rows as CSV (a header line, then fields quoted only where they hold a comma, a quote,
// CR or LF) or as one JSON object per line with the same keys. Offsets are written as the
// shortest decimal that reads back as the same double. The target columns come after `report`
// and only when asked for, so that the output without them stays what tools rely on.
class RowWriter {
 public:
  RowWriter(OutputFormat format, bool with_targets, OutputSink sink);
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // The CSV header line; nothing for JSON lines.
  void Header();
  void Row(const PlantRow& row);
  // Hands on what is buffered; false once any chunk could not be written.
  bool Flush();

 private:
  void Key(const char* key);
  template <typename T>
  void Append(T value);
  void Number(const char* key, std::int64_t value);
  void Offset(const char* key, double value);
  void Flag(const char* key, bool value);
  void Text(const char* key, std::string_view text);
  void CsvField(std::string_view text);
  void JsonString(std::string_view text);

  OutputFormat format_;
  bool with_targets_;
  OutputSink sink_;
  std::string buffer_;
  bool first_ = true;
  bool ok_ = true;
};

}  // namespace jtx
