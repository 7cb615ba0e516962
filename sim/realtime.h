#pragma once

#include <cstdio>

#include "plant/numbers.h"
#include "sim/options.h"

namespace jtx {

// Runs the five tasks on the wall clock at the options' speed and writes each row to `out_fd` as
// it happens, until the duration (plant time; no limit unless one was given) has passed or
// SIGINT or SIGTERM comes. With a Modbus address the plant is served there meanwhile. Returns the
// exit code: 0 at the end and after a signal (the last row complete), 1 when the output could
// not be written or the address cannot be had (one line on `err`; a reader gone says nothing).
int RunRealtime(const SimOptions& options, DecimalSeparator separator, int out_fd, std::FILE* err);

}  // namespace jtx
