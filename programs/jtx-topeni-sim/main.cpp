#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulator.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::SimulatorMain(args, stdout, stderr);
}
