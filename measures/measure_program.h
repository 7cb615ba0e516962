#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "measures/measure_report.h"
#include "plant/numbers.h"

namespace jtx {

struct MeasureOptions {
  ReportFormat format = ReportFormat::kTable;
  std::vector<std::string> inputs;    // "-" is the standard input; none: the standard input
  std::vector<std::string> labels;    // of the first inputs, in order
  std::optional<std::size_t> branch;  // 0..2
  Extended tolerance = 0.1L;
  std::optional<DecimalSeparator> separator;  // none: the regional setting's
  bool help = false;
  bool version = false;
};

struct ParsedMeasureOptions {
  std::optional<MeasureOptions> options;  // empty on error
  std::string error;                      // one line naming the bad option or value
};

[[nodiscard]] ParsedMeasureOptions ParseMeasureOptions(const std::vector<std::string>& args);

extern const char* const kMeasureUsage;

// The whole of jtx-topeni-measure: parses, reads every input, writes the report; returns the
// exit code (0 done; 1 an input could not be read, is not a run, or has no target texts, or the
// report could not be written; 2 a bad option). Nothing is written before every input is read.
int MeasureMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err);

}  // namespace jtx
