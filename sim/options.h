#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fieldbus/address.h"
#include "history/row_writer.h"
#include "plant/numbers.h"

namespace jtx {

// At `at_ms` the text of target `branch` (0..2) becomes `text`.
struct TargetChange {
  std::uint64_t at_ms = 0;
  int branch = 0;
  std::string text;
};

struct SimOptions {
  std::uint64_t duration_ms = 60000;
  bool duration_given = false;  // in real time there is no limit unless one is given
  std::array<std::string, 3> targets{"20", "20", "20"};
  std::vector<TargetChange> changes;  // in time order; equal times keep the command-line order
  std::optional<DecimalSeparator> separator;
  std::optional<std::uint64_t> sample_ms;
  OutputFormat format = OutputFormat::kCsv;
  bool with_targets = false;         // target1..target3 after report
  bool realtime = false;             // on the wall clock instead of the virtual one
  double speed = 1;                  // plant seconds per second, in real time
  std::optional<BusAddress> modbus;  // serve the plant there, in real time
  bool help = false;
};

struct ParsedOptions {
  std::optional<SimOptions> options;  // empty on error
  std::string error;                  // one line naming the bad option or value
};

ParsedOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const kSimUsage;

}  // namespace jtx
