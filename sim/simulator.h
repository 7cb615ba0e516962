#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "rows/row_writer.h"
#include "sim/options.h"

namespace jtx {

// Runs the five tasks on a virtual clock as `options` say and writes the rows to `out`, until the
// end, or until `stop_requested` says so after a complete row. Returns false when the output could
// not be written. An outside controller that cannot be started, or fails a run, ends the run
// before that run's row; `failure` says what happened ("at 1500 ms, branch 1: ...").
bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out,
                   bool (*stop_requested)() = nullptr, std::string* failure = nullptr);

// The whole command line: parses, runs, and returns the exit code (0 done, 1 output failed,
// 2 bad option or value). SIGINT and SIGTERM end the run after the last complete row, with 0. A
// reader that goes away (a closed pipe) ends the run quietly with 1, provided SIGPIPE is ignored.
int SimulatorMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace jtx
