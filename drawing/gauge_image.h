#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include <array>
#include <cstddef>
#include <vector>

namespace jtx {

// The gauge's whole W x H box composed off-screen: black one-pixel frame, `back` interior, bar of
// n = trunc(h * (percent * 0.01)) rows (h = H - 1, capped at h - 1) in `fore` rising from row H-2,
// and the text "%d%%" in `font` drawn white into a black image at ((w - text width) div 2,
// (h - text height) div 2), clipped to the interior and combined by exclusive or. Glyph pixels are
// binary (no antialiasing). Format_RGB32.
// A size without an interior gives the frame alone; a size without pixels a null image.
QImage ComposeGaugeImage(QSize size, int percent, QColor back, QColor fore, const QFont& font);

// The same with the text already drawn: `text` as GaugeTextImage gives it for this size and
// percentage.
QImage ComposeGaugeImage(QSize size, int percent, QColor back, QColor fore, const QImage& text);

// The text of the gauge alone: white glyphs on black, the size of the box, clipped to the
// interior. Kept as a one-bit image when its pixels are all black or white, as they are for every
// font the gauge draws with. A null image where the box has no interior.
QImage GaugeTextImage(QSize size, int percent, const QFont& font);

// The texts drawn so far, so that a percentage shown again, by this gauge or another of the same
// font and size, is not laid out and drawn anew: shaping the text is most of a gauge's repaint.
// One image per percentage 0..100 of each font and size; a few fonts and sizes are kept, the
// oldest dropped first.
class GaugeTextCache {
 public:
  // Valid until the next call.
  const QImage& Text(QSize size, int percent, const QFont& font);

 private:
  static constexpr int kPercentages = 101;  // 0..100, the only ones a gauge shows
  static constexpr std::size_t kTables = 4;
  struct Table {
    QFont font;
    QSize size;
    std::array<QImage, kPercentages> by_percent;
  };
  std::vector<Table> tables_;
  QImage other_;  // a percentage outside 0..100, drawn each time
};

}  // namespace jtx
