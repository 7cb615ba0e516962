#include <cstdio>
#include <string>
#include <vector>

#include "tasks/standard_descriptors.h"
#include "trends/plot_program.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor: what Qt opens must never take the number of standard
  // output, where `-o /dev/stdout` would write.
  if (!jtx::OpenStandardDescriptors("jtx-topeni-plot")) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::PlotMain(args, stdout, stderr);
}
