#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measures/run_measures.h"

namespace jtx {

enum class ReportFormat { kTable, kCsv, kJson };

struct LabelledRun {
  std::string label;
  RunMeasures measures;
};

struct ReportSettings {
  ReportFormat format = ReportFormat::kTable;
  std::optional<std::size_t> branch;  // 0..2: that branch alone, without the pumps
  Extended tolerance = 0.1L;
};

// The sections of a run's measures.
enum class MeasureSection { kRows, kBranch1, kBranch2, kBranch3, kPumps };

// One measure's value, as every format shows it.
struct MeasureValue {
  enum class Kind {
    kNone,    // nothing to measure: no target that is a number, no swing, no peak
    kNever,   // reached or settled never
    kNumber,  // `number`
    kMillis,  // `whole` milliseconds, shown in seconds
    kCount,   // `whole`
    kText,    // `text`
    kFlag,    // `whole` != 0
  };
  Kind kind = Kind::kNone;
  double number = 0;
  std::uint64_t whole = 0;
  std::string text;
};

// One measure of a section (of one of its spans, `span` from 1; 0 for the whole run).
struct MeasureLine {
  MeasureSection section = MeasureSection::kRows;
  std::size_t span = 0;
  std::string_view measure;  // its key (kMeasureKeys)
  MeasureValue value;
};

// Every measure's key, name and unit, in the order each section shows them.
struct MeasureName {
  std::string_view key;
  std::string_view name;
  std::string_view unit;
  bool in_table;  // else only in CSV and JSON
};
extern const std::vector<MeasureName> kMeasureNames;

// The measures of a run as lines (`branch` as in ReportSettings).
std::vector<MeasureLine> LinesOf(const RunMeasures& run, std::optional<std::size_t> branch);

// The report of the runs in `settings.format`: a table for the terminal, aligned, one column a
// run; CSV, one line a measure (run,section,span,measure,value,unit); one JSON document.
std::string WriteReport(const std::vector<LabelledRun>& runs, const ReportSettings& settings);

// A number as a script reads it: the shortest decimal that reads back as the same double.
std::string ShortestText(double value);
// Milliseconds as seconds, exactly ("46", "0.5", "1.002").
std::string SecondsText(std::uint64_t ms);
// Where a span began against its band, as the report writes it ("below", "in", "above").
std::string_view SideText(BandSide side);

}  // namespace jtx
