#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/row_writer.h"
#include "history/trend_values.h"
#include "plant/numbers.h"

namespace jtx {

// The plant's rows read back from a file as the simulator writes it (CSV or JSON lines, with or
// without the target columns, sampled or one row per run; a trend window's export is such a
// CSV), as the values a trend shows.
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
  friend class RowParser;
  OutputFormat format_ = OutputFormat::kCsv;
  bool with_targets_ = false;
  bool sampled_ = true;
  std::vector<std::uint64_t> times_;
  std::vector<std::array<float, kTrendValueCount>> values_;
};

struct ReadRowsResult {
  std::optional<RowTable> table;  // empty on error
  std::string error;              // "line N: what is wrong"
};

// Reads the whole input; the first line tells the format. Target texts are read as numbers with
// `separator`, as the plant would. A failed run's report marks the branch it belongs to: the
// task of a row per run, else the branch whose target text (in the row or the one above) the
// report names; every branch when none does, or when there are no target columns.
ReadRowsResult ReadRows(std::string_view input, DecimalSeparator separator);

}  // namespace jtx
