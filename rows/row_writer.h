#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rows/row.h"
#include "rows/row_columns.h"

namespace jtx {

enum class OutputFormat { kCsv, kJsonl };

// Receives the output in chunks; returns false when it could not be written.
using OutputSink = std::function<bool(std::string_view chunk)>;

// Writes rows as CSV (a header line, then fields quoted only where they hold a comma, a quote,
// CR or LF) or as one JSON object per line with the same keys. Offsets are written as the
// shortest decimal that reads back as the same double. The target columns, then the fault columns,
// come after `report` and only when asked for, so that the output without them stays what tools
// rely on.
class RowWriter {
 public:
  RowWriter(OutputFormat format, RowGroups groups, OutputSink sink);
  RowWriter(OutputFormat format, bool with_targets, OutputSink sink)
      : RowWriter(format, RowGroups{with_targets, false}, std::move(sink)) {}
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // The CSV header line; nothing for JSON lines.
  void Header();
  void Row(const PlantRow& row);
  // Hands on what is buffered; false once any chunk could not be written.
  bool Flush();
  // False once any chunk could not be written.
  bool Ok() const { return ok_; }

 private:
  struct OffsetText;
  void CsvRow(const PlantRow& row);
  void CsvRowWithFaults(const PlantRow& row);
  // The text of branch `branch`'s offset `value`, formatted anew only when it changed.
  const OffsetText& OffsetOf(std::size_t branch, double value);
  // Room for `n` more bytes at the end of the buffer, which grows for a row of long texts.
  char* Room(std::size_t n);
  void Put(std::string_view text);
  template <class Whole>
  void Number(std::size_t key, Whole value);
  void Offset(std::size_t key, std::size_t branch, double value);
  void Flag(std::size_t key, bool value);
  void Text(std::size_t key, std::string_view text);
  void Seen(std::size_t key, double value);

  // An offset as last written: offsets change only when the temperature model runs.
  struct OffsetText {
    std::uint64_t bits = 0;
    bool known = false;
    std::uint8_t size = 0;
    char text[32];
  };

  OutputFormat format_;
  RowGroups groups_;
  OutputSink sink_;
  // What goes before each field: the separator, and for JSON lines the key.
  std::vector<std::string> prefixes_;
  std::array<OffsetText, 3> offsets_{};
  std::string buffer_;  // its first `used_` bytes are the output not yet handed on
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace jtx
