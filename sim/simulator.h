#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/row_writer.h"
#include "sim/options.h"

namespace jtx {

// Runs the five tasks on a virtual clock as `options` say and writes the rows to `out`. Returns
// false when the output could not be written.
bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out);

// The whole command line: parses, runs, and returns the exit code (0 done, 1 output failed,
// 2 bad option or value). A reader that goes away (a closed pipe) ends the run quietly with 1,
// provided SIGPIPE is ignored.
int SimulatorMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace jtx
