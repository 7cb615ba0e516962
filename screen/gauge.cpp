/*
 * A gauge is drawn as one whole image, composed off-screen. The value's change notice repaints the
 * box at once, whereas a new colour or font only marks it for the next paint pass. Either way the
 * canvas ends up in Paint, which copies the image Compose builds from the current percentage.
 */
#include "screen/gauge.h"

#include <QPainter>

#include <utility>

#include "drawing/gauge_image.h"
#include "screen/form_canvas.h"

namespace jtx {

TGauge::TGauge(std::string name, const QRect& box, const TFont& font, std::int32_t min_value,
               std::int32_t max_value)
    : TGraphicControl(std::move(name), box), value_(min_value, max_value), font_(font) {
  shown_ = value_.Changes().Listen([this] { RepaintNow(); });
}

void TGauge::SetForeColor(TColor color) {
  if (color == fore_color_) return;
  fore_color_ = color;
  Invalidate();
}

void TGauge::SetBackColor(TColor color) {
  if (color == back_color_) return;
  back_color_ = color;
  Invalidate();
}

void TGauge::SetFont(const TFont& font) {
  font_ = font;
  Invalidate();
}

QImage TGauge::Compose() const {
  const QPalette palette = Palette();
  const QSize size = BoundsRect().size();
  const int percent = value_.PercentDone();
  const QColor back = ResolveColor(back_color_, palette);
  const QColor fore = ResolveColor(fore_color_, palette);
  // Without a canvas there is no shared text cache, so the font itself is passed.
  if (Canvas() == nullptr) return ComposeGaugeImage(size, percent, back, fore, font_.font);
  return ComposeGaugeImage(size, percent, back, fore,
                           Canvas()->GaugeTexts().Text(size, percent, font_.font));
}

void TGauge::Paint(QPainter& painter) const {
  painter.drawImage(QPoint(0, 0), Compose());
}

}  // namespace jtx
