#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plant/numbers.h"
#include "rows/row.h"
#include "rows/row_columns.h"
#include "rows/row_writer.h"
#include "series/trend_values.h"

namespace jtx {

// Reads the plant's rows as the simulator writes them (CSV or JSON lines, with or without the
// target columns, sampled or one row per run; a trend window's export is such a CSV) from input
// that comes in chunks, and hands each row on as soon as it is complete: it holds no more than
// the row it is reading, so that a caller keeps only what it wants of them. The first line tells
// the format; a UTF-8 byte order mark before it is skipped. JSON lines are read as JSON (keys in
// any order, any white space and escapes, texts in UTF-8). Rows must not go back in time. The
// first fault stops the reading with "line N: what is wrong", N the line its row begins on.
class RowReader {
 public:
  // No row our programs write comes near this: the simulator's texts come from its command line
  // (at most 128 KiB each on Linux), and a row holds four of them at most (three targets and a
  // report that quotes one), each at most six times as long in JSON lines (\u0001). The texts of
  // a trend window's export are at most 16 KiB each.
  static constexpr std::size_t kMaxRowBytes = std::size_t{4} << 20;

  // Gets each row with the line it begins on; its texts live until the handler returns. Returns
  // false to stop the reading (no error then).
  using RowHandler = std::function<bool(const PlantRow& row, std::size_t line)>;

  explicit RowReader(RowHandler on_row);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The next bytes of the input. False once the input has been refused or the handler stopped the
  // reading; nothing more is read then.
  bool Feed(std::string_view chunk);
  // The end of the input: a last row without a line break is read, a quoted field still open or
  // an input without rows refused.
  bool Finish();

  enum class Status { kDone, kRefused, kStopped, kCannotRead };
  // Reads `file` in chunks to its end, or up to the first fault; kCannotRead leaves errno as the
  // failed read set it.
  Status ReadFile(std::FILE* file);

  bool Refused() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }  // "line N: what is wrong"
  // Known once the first line has been read.
  std::optional<OutputFormat> Format() const { return format_; }
  bool WithTargets() const { return groups_.targets; }
  RowGroups Groups() const { return groups_; }
  std::size_t Rows() const { return rows_; }

 private:
  class Csv;
  class Json;
  bool FeedData(std::string_view data);
  bool Take(std::string_view record);
  bool FirstLine(std::string_view line);
  bool CsvRow(std::string_view record);
  bool JsonRow(std::string_view line);
  bool Hand(PlantRow& row);
  bool Fail(std::size_t line, std::string what);

  RowHandler on_row_;
  std::unique_ptr<Csv> csv_;
  std::unique_ptr<Json> json_;
  std::string start_;  // the first bytes, until it is known whether they are a byte order mark
  bool started_ = false;
  std::string pending_;   // the row begun in an earlier chunk
  PlantRow row_;          // the CSV row being read
  std::size_t line_ = 1;  // where the row being read begins
  std::optional<OutputFormat> format_;
  RowGroups groups_;
  bool stopped_ = false;
  bool finished_ = false;
  std::string error_;
  std::size_t rows_ = 0;
  std::uint64_t last_t_ms_ = 0;
};

// The plant's rows read back as the values a trend shows.
class RowTable : public TrendSource {
 public:
  OutputFormat Format() const { return format_; }
  bool WithTargets() const { return with_targets_; }
  bool Sampled() const { return sampled_; }  // every row is a "sample"
  std::size_t Size() const { return times_.size(); }
  std::uint64_t TimeAt(std::size_t row) const { return times_[row]; }
  double ValueAt(std::size_t row, TrendValue value) const { return values_[row][value]; }

  std::optional<std::pair<std::uint64_t, std::uint64_t>> Span() const override;
  void Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const override;

 private:
  friend class RowTableBuilder;
  OutputFormat format_ = OutputFormat::kCsv;
  bool with_targets_ = false;
  bool sampled_ = true;
  std::vector<std::uint64_t> times_;
  std::vector<std::array<float, kTrendValueCount>> values_;
};

// Makes a RowTable of rows as a RowReader hands them on. Target texts are read as numbers with
// `separator`, as the plant would. A failed run's report marks the branch it belongs to: the
// task of a row per run, else the branch whose target text (in the row or the one above) the
// report names; every branch when none does, or when there are no target columns. What a
// controller saw is a value only where its branch's fault column has a sensor fault on.
class RowTableBuilder {
 public:
  explicit RowTableBuilder(DecimalSeparator separator) : separator_(separator) {}
  // Room for about `rows` rows, when the caller knows.
  void Reserve(std::size_t rows);
  void Add(const PlantRow& row, bool with_targets);
  RowTable Take(OutputFormat format, bool with_targets);

 private:
  DecimalSeparator separator_;
  RowTable table_;
  std::array<std::string, 3> last_target_;
  std::array<bool, 3> have_target_{};
  std::array<float, 3> last_value_{};
};

struct ReadRowsResult {
  std::optional<RowTable> table;  // empty on error
  std::string error;              // "line N: what is wrong"; empty when the input could not be read
  int read_errno = 0;             // why the input could not be read
};

// The rows of the whole input as a table (see RowTableBuilder).
[[nodiscard]] ReadRowsResult ReadRows(std::string_view input, DecimalSeparator separator);
// The same of a file, read in chunks: a bad line is refused before anything after it is read.
[[nodiscard]] ReadRowsResult ReadRows(std::FILE* file, DecimalSeparator separator);

// What a program that reads several runs refuses of its inputs ("-" the standard input; none: the
// standard input) and the number of labels given for the first of them: more labels than inputs,
// or the standard input twice. Nothing when they go together.
[[nodiscard]] std::optional<std::string> InputsRefused(const std::vector<std::string>& inputs,
                                                       std::size_t labels);

}  // namespace jtx
