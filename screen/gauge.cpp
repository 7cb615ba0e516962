#include "screen/gauge.h"

#include <QPainter>
#include <QVariant>

#include <utility>

#include "drawing/gauge_image.h"
#include "screen/accessible.h"

namespace jtx {

TGauge::TGauge(std::string name, const QRect& box, const TFont& font, std::int32_t min_value,
               std::int32_t max_value)
    : TGraphicControl(std::move(name), box), value_(min_value, max_value), font_(font) {
  value_.SetViewer([this] { PercentChanged(); });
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
  return ComposeGaugeImage(BoundsRect().size(), value_.PercentDone(),
                           ResolveColor(back_color_, palette), ResolveColor(fore_color_, palette),
                           font_.font);
}

void TGauge::Paint(QPainter& painter) const {
  painter.drawImage(QPoint(0, 0), Compose());
}

void TGauge::PercentChanged() {
  RepaintNow();
  AnnounceValueChange(*this, QVariant(value_.Progress()));
}

}  // namespace jtx
