#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace jtx {

struct PlotOptions {
  std::string output = "plot.svg";
  int width = 1200;
  int height = 1600;
  std::string title;
  std::optional<std::string> input;  // none, or "-", for the standard input
  bool help = false;
};

struct ParsedPlotOptions {
  std::optional<PlotOptions> options;  // empty on error
  std::string error;                   // one line naming the bad option or value
};

[[nodiscard]] ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& args);

extern const char* const kPlotUsage;

// The whole of jtx-topeni-plot: parses, reads, draws and writes; returns the exit code (0 done,
// 1 the input could not be read or is not a run, or the picture could not be written, 2 a bad
// option). Starts Qt on its offscreen platform itself, so it needs no display.
int PlotMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace jtx
