#pragma once

#include <QRect>

#include <string>

#include "screen/graphic_control.h"

namespace jtx {

enum class TBevelShape { kTopLine, kBottomLine, kLeftLine, kRightLine, kSpacer };
enum class TBevelStyle { kLowered, kRaised };

// A 3-D line along one side of its box: two one-pixel lines side by side on the box's first or
// last two rows or columns, the light edge first and the dark one second for a raised bevel,
// the other way round for a lowered one. No background.
class TBevel : public TGraphicControl {
 public:
  TBevel(std::string name, const QRect& box, TBevelShape shape, TBevelStyle style);

  TBevelShape Shape() const { return shape_; }
  TBevelStyle Style() const { return style_; }

  void Paint(QPainter& painter) const override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::Separator; }

 private:
  TBevelShape shape_;
  TBevelStyle style_;
};

}  // namespace jtx
