#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "measures/measure_program.h"

int main(int argc, char** argv) {
  // A closed pipe comes back as a failed write, which ends the program quietly.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::MeasureMain(args, stdin, stdout, stderr);
}
