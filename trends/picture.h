#pragma once

#include <QSize>
#include <QString>

#include <string>
#include <vector>

#include "trends/whole_file.h"

namespace jtx {

class TrendChart;

// Lays the charts out one under the other below a heading (none when empty) on a page of
// `size` pixels and writes it as PNG or SVG, by the file's extension (".png", else SVG), whole
// or not at all (WriteWhole). The charts are laid out anew before they are drawn: call Lay
// first, then show each chart its columns for its plot width, then Save.
class ChartPage {
 public:
  ChartPage(std::vector<TrendChart*> charts, QSize size, QString heading);
  ~ChartPage();
  ChartPage(const ChartPage&) = delete;
  ChartPage& operator=(const ChartPage&) = delete;

  // Places the charts; their plot areas are known afterwards.
  void Lay();
  // False with the reason when the file could not be written. `path` is the name's bytes as the
  // system has them; `special` says what becomes of a FIFO or a device there.
  bool Save(const std::string& path, SpecialTargets special, FileError* error);

  // Whether the name's extension, in any case, is not "png".
  static bool IsSvg(const std::string& path);

 private:
  struct Scene;
  std::vector<TrendChart*> charts_;
  QSize size_;
  QString heading_;
  Scene* scene_;
};

}  // namespace jtx
