/*
 * Passes the arguments after the program name to PlotMain, whose result becomes the exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "trends/plot_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jtx::PlotMain(args, stdout, stderr);
}
