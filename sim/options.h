#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fieldbus/address.h"
#include "lesson/lesson.h"
#include "plant/numbers.h"
#include "rows/row_writer.h"

namespace jtx {

struct SimOptions {
  std::uint64_t duration_ms = 60000;
  bool duration_given = false;  // in real time there is no limit unless one is given
  std::array<std::string, 3> targets{"20", "20", "20"};
  // What happens to the plant when, in time order: a lesson's events first, then the --at
  // changes, each list in its own order.
  std::vector<LessonEvent> events;
  std::optional<DecimalSeparator> separator;
  std::uint64_t seed = 0;    // of the sensors' noise
  bool with_faults = false;  // the faults' columns after the others
  // Whether the plant carries faults at all: a lesson switches some, the instructor may, or
  // their columns are asked for. Without, it is the perfect plant.
  bool faulty = false;
  std::optional<std::uint64_t> sample_ms;
  OutputFormat format = OutputFormat::kCsv;
  bool with_targets = false;         // target1..target3 after report
  bool realtime = false;             // on the wall clock instead of the virtual one
  double speed = 1;                  // plant seconds per second, in real time
  std::optional<BusAddress> modbus;  // serve the plant there, in real time
  bool instructor = false;           // with modbus: an instructor's faults and disturbances
  bool external_control = false;     // with modbus: valves driven by clients
  // A controller program run in lockstep with the plant, on the virtual clock, and the branches
  // whose valves it drives.
  std::optional<std::string> controller;
  std::array<bool, 3> external{};
  std::uint64_t controller_timeout_ms = 10000;  // for each answer, of the wall clock
  std::optional<std::string> journal;           // in real time: every event there, as it happens
  // A journal run again on the virtual clock, up to plant time `until_ms`; or turned into a
  // lesson at `lesson_out`.
  std::optional<std::string> replay;
  std::optional<std::uint64_t> until_ms;
  std::optional<std::string> lesson_out;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  std::optional<SimOptions> options;  // empty on error
  std::string error;                  // one line naming the bad option or value
};

[[nodiscard]] ParsedOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const kSimUsage;
extern const char* const kSimVersion;

}  // namespace jtx
