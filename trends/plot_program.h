#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "trend_host/trend_kind.h"
#include "trends/picture.h"

namespace jtx {

struct PlotOptions {
  std::optional<std::string> output;    // none: the standard output, or plot.EXT on a terminal
  std::optional<PictureFormat> format;  // none: by the output's extension
  std::optional<int> width;             // none: the default for the charts drawn
  std::optional<int> height;
  std::string title;
  std::vector<TrendKind> charts;    // in the plant's order; empty: all four
  std::vector<std::string> inputs;  // "-" is the standard input; none: the standard input
  std::vector<std::string> labels;  // of the first inputs, in order
  bool help = false;
  bool version = false;

  // What is drawn and how, with the defaults filled in.
  std::vector<TrendKind> Charts() const;
  PictureFormat Format() const;
  int Width() const;
  int Height() const;
};

struct ParsedPlotOptions {
  std::optional<PlotOptions> options;  // empty on error
  std::string error;                   // one line naming the bad option or value
};

[[nodiscard]] ParsedPlotOptions ParsePlotOptions(const std::vector<std::string>& args);

extern const char* const kPlotUsage;
extern const char* const kPlotVersion;

// The whole of jtx-topeni-plot: parses, reads, draws and writes; returns the exit code (0 done,
// 1 an input could not be read or is not a run, or the picture could not be written, 2 a bad
// option). Several inputs are drawn over one another, each from its own start. Starts Qt on its
// offscreen platform itself, so it needs no display. Without -o the picture goes to `out` unless
// that is a terminal; then to plot.EXT, which `err` names.
int PlotMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace jtx
