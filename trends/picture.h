#pragma once

#include <QSize>
#include <QString>

#include <functional>

#include <vector>

class QIODevice;

namespace jtx {

class TrendChart;

// Writes a file whole or not at all: `write` fills a temporary file in the target's folder (and
// returns false with a reason on failure), which takes the target's name only once complete.
bool WriteWhole(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                QString* error);

// Lays the charts out one under the other below a heading (none when empty) on a page of
// `size` pixels and writes it as PNG or SVG, by the file's extension (".png", else SVG). The
// page goes to a temporary file in the target's folder that takes the target's name only once it
// is complete, so a failure leaves no partial file. The charts are laid out anew before they are
// drawn: call Lay first, then show each chart its columns for its plot width, then Save.
class ChartPage {
 public:
  ChartPage(std::vector<TrendChart*> charts, QSize size, QString heading);
  ~ChartPage();
  ChartPage(const ChartPage&) = delete;
  ChartPage& operator=(const ChartPage&) = delete;

  // Places the charts; their plot areas are known afterwards.
  void Lay();
  // False with a one-line reason when the file could not be written.
  bool Save(const QString& path, QString* error);

  static bool IsSvg(const QString& path);

 private:
  struct Scene;
  std::vector<TrendChart*> charts_;
  QSize size_;
  QString heading_;
  Scene* scene_;
};

}  // namespace jtx
