#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>

#include "plant/values.h"
#include "screen/colors.h"
#include "screen/font.h"
#include "screen/graphic_control.h"

namespace jtx {

// A vertical bar gauge with a one-pixel frame and the percentage written over the bar. The value
// clamps on every write, and a change of the shown percentage repaints the gauge on the window
// before the write returns, composed off-screen and copied in one piece.
class TGauge : public TGraphicControl {
 public:
  TGauge(std::string name, const QRect& box, const TFont& font, std::int32_t min_value = 0,
         std::int32_t max_value = 100);

  // The value the plant reads and writes.
  Gauge& Value() { return value_; }
  const Gauge& Value() const { return value_; }
  std::int32_t Progress() const { return value_.Progress(); }
  void SetProgress(std::int32_t value) { value_.SetProgress(value); }

  TColor ForeColor() const { return fore_color_; }
  void SetForeColor(TColor color);
  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);

  // The pixels of the whole box at the current value.
  QImage Compose() const;

  void Paint(QPainter& painter) const override;
  bool CoversBox() const override { return true; }
  QAccessible::Role AccessibleRole() const override { return QAccessible::ProgressBar; }
  const Gauge* ShownValue() const override { return &value_; }

 private:
  Gauge value_;
  ChangeNotice::Subscription shown_;
  TFont font_;
  TColor fore_color_ = clLime;
  TColor back_color_ = RgbColor(255, 128, 0);
};

}  // namespace jtx
