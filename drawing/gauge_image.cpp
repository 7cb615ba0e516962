#include "drawing/gauge_image.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace jtx {

namespace {

// Bar rows for the interior height h. The exact integer form of trunc(h * (p * 0.01)); the
// floating-point product may land one row lower where h * p / 100 is whole, which the gauge
// allows, but the integer form keeps every size reproducible.
int BarRows(int h, int percent) {
  const std::int64_t rows = static_cast<std::int64_t>(h) * percent / 100;
  if (rows >= h) return std::max(h - 1, 0);
  return static_cast<int>(std::max<std::int64_t>(rows, 0));
}

}  // namespace

QImage GaugeTextImage(QSize size, int percent, const QFont& font) {
  const int width = std::max(size.width(), 0);
  const int height = std::max(size.height(), 0);
  const QRect interior(1, 1, width - 2, height - 2);
  if (width == 0 || height == 0 || interior.isEmpty()) return QImage();

  // The text goes into its own black image so that only real glyph pixels invert the colours.
  QImage text(width, height, QImage::Format_RGB32);
  if (text.isNull()) return QImage();
  text.fill(Qt::black);
  {
    QFont glyphs(font);
    // Grey glyph edges would invert to colours the gauge never shows.
    glyphs.setStyleStrategy(QFont::StyleStrategy(
        (glyphs.styleStrategy() & ~QFont::PreferAntialias) | QFont::NoAntialias));
    const QString caption = QString::number(percent) + QLatin1Char('%');
    QPainter painter(&text);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(glyphs);
    const QFontMetrics metrics(glyphs, &text);
    // Integer division truncates toward zero, so a text one pixel wider than the box starts at 0.
    const int left = ((width - 1) - metrics.horizontalAdvance(caption)) / 2;
    const int top = ((height - 1) - metrics.height()) / 2;
    painter.setClipRect(interior);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(left, top + metrics.ascent()), caption);
  }

  // One bit a pixel where that says everything: a tenth of the memory to keep.
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(text.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if ((in[x] & 0x00ffffffu) != 0 && (in[x] & 0x00ffffffu) != 0x00ffffffu) return text;
    }
  }
  // Index 1, a set bit, is white: a glyph pixel. Pure black and white map exactly.
  QImage bits = text.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
  return bits.isNull() ? text : bits;
}

QImage ComposeGaugeImage(QSize size, int percent, QColor back, QColor fore, const QFont& font) {
  return ComposeGaugeImage(size, percent, back, fore, GaugeTextImage(size, percent, font));
}

QImage ComposeGaugeImage(QSize size, int percent, QColor back, QColor fore, const QImage& text) {
  const int width = std::max(size.width(), 0);
  const int height = std::max(size.height(), 0);
  if (width == 0 || height == 0) return QImage();

  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return QImage();  // too large to allocate
  image.fill(Qt::black);
  const QRect interior(1, 1, width - 2, height - 2);
  if (interior.isEmpty()) return image;
  if (text.size() != QSize(width, height)) return QImage();  // not drawn: out of memory

  const int h = height - 1;
  {
    QPainter painter(&image);
    // Colours are plain RGB: any alpha would blend with the black start instead of covering it.
    painter.fillRect(interior, QColor::fromRgb(back.rgb()));
    const int rows = BarRows(h, percent);
    if (rows > 0)
      painter.fillRect(QRect(1, h - rows, width - 2, rows), QColor::fromRgb(fore.rgb()));
  }

  const bool one_bit = text.format() == QImage::Format_Mono;
  for (int y = interior.top(); y <= interior.bottom(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (one_bit) {
      const uchar* in = text.constScanLine(y);
      for (int x = interior.left(); x <= interior.right(); ++x) {
        if ((in[x >> 3] & (0x80u >> (x & 7))) != 0) out[x] ^= 0x00ffffffu;
      }
    } else {
      const auto* in = reinterpret_cast<const QRgb*>(text.constScanLine(y));
      for (int x = interior.left(); x <= interior.right(); ++x) {
        out[x] = 0xff000000u | ((out[x] ^ in[x]) & 0x00ffffffu);
      }
    }
  }
  return image;
}

const QImage& GaugeTextCache::Text(QSize size, int percent, const QFont& font) {
  if (percent < 0 || percent >= kPercentages) {
    other_ = GaugeTextImage(size, percent, font);
    return other_;
  }
  auto table = std::find_if(tables_.begin(), tables_.end(),
                            [&](const Table& t) { return t.size == size && t.font == font; });
  if (table == tables_.end()) {
    if (tables_.size() >= kTables) tables_.erase(tables_.begin());
    tables_.push_back(Table{font, size, {}});
    table = std::prev(tables_.end());
  }
  QImage& text = table->by_percent[static_cast<std::size_t>(percent)];
  if (text.isNull()) text = GaugeTextImage(size, percent, font);
  return text;
}

}  // namespace jtx
