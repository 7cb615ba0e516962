#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/recorder.h"
#include "sim/options.h"

namespace jtx::testing {

// Runs the plant on the virtual clock as the simulator would for `args` (its options: targets,
// a lesson's faults and disturbances with its seed), with a recorder watching the runs through
// PlantTimers' observer; returns the recorder.
std::unique_ptr<PlantRecorder> RecordRun(const std::vector<std::string>& args,
                                         const RecorderLimits& limits = {});

// The simulator's own output for `args`.
std::string Simulate(const std::vector<std::string>& args);

// The recorder's rows of [from_ms, to_ms] written as the simulator writes CSV with targets, and
// with the fault columns when `faults`.
std::string RecordedCsv(const PlantRecorder& recorder, std::uint64_t from_ms, std::uint64_t to_ms,
                        bool faults = false);

}  // namespace jtx::testing
