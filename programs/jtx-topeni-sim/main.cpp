#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulator.h"

int main(int argc, char** argv) {
  // A closed pipe comes back as a failed write, so that the run ends by its own rule.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::SimulatorMain(args, stdout, stderr);
}
