#pragma once

#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "trends/whole_file.h"

namespace jtx {

class TrendChart;

enum class PictureFormat { kPng, kSvg, kPdf };

// The format a file name asks for by its extension, in any case: ".png", ".svg", ".pdf"; SVG for
// a name without one (/dev/stdout); none for an extension we cannot write (".jpg").
std::optional<PictureFormat> FormatOfName(const std::string& path);
// "png", "svg" or "pdf", in any case.
std::optional<PictureFormat> FormatNamed(const std::string& name);

// Lays the charts out one under the other below a heading (none when empty) on a page of `size`
// pixels and writes it as PNG, SVG or PDF (Qt's own PDF writer, a page of the picture's size at
// `dpi`), whole or not at all (WriteWhole). Text, lines and markers are `scale` times their size
// on the screen. The charts share their plot areas' left and right edges, so that their time
// axes lie one under the other. The charts are laid out anew before they are drawn: call Lay
// first, then show each chart its columns for its plot width, then Save.
class ChartPage {
 public:
  ChartPage(std::vector<TrendChart*> charts, QSize size, QString heading, double scale = 1,
            int dpi = 96);
  ~ChartPage();
  ChartPage(const ChartPage&) = delete;
  ChartPage& operator=(const ChartPage&) = delete;

  // Places the charts; their plot areas are known afterwards.
  void Lay();
  // False with the reason when the file could not be written. `path` is the name's bytes as the
  // system has them; `special` says what becomes of a FIFO or a device there.
  bool Save(const std::string& path, PictureFormat format, SpecialTargets special,
            FileError* error);
  // The picture, for WriteWhole or WriteToDescriptor.
  FileContent Content(PictureFormat format);

  // The scale of text and lines that keeps a page of `charts` charts in proportion with the
  // default one (1200 x 1600 pixels for four charts, 400 pixels a chart): it grows with the
  // page, so that text keeps its part of the picture. Below kSmallestScale labels no longer fit.
  static double ScaleFor(QSize size, std::size_t charts, bool heading);
  static constexpr double kSmallestScale = 0.6;
  // The smallest page on which `charts` charts keep their labels whole.
  static QSize SmallestSize(std::size_t charts, bool heading);

 private:
  struct Scene;
  std::vector<TrendChart*> charts_;
  QSize size_;
  QString heading_;
  double scale_;
  int dpi_;
  Scene* scene_;
};

}  // namespace jtx
