#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "tasks/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a socket must never take the number of standard output.
  if (!jtx::OpenStandardDescriptors("jtx-topeni-sim")) return 1;
  // A closed pipe comes back as a failed write, so that the run ends by its own rule.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::SimulatorMain(args, stdout, stderr);
}
