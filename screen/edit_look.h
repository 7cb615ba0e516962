#pragma once

#include <QPalette>
#include <QRect>

class QPainter;

namespace jtx {

// The edit boxes' sunken 3-D border, two pixels wide along the edges of `box`: the outer edge in
// the button shadow at the top and left and the button highlight at the bottom and right, the
// inner edge in black at the top and left and the 3-D light colour at the bottom and right, each
// resolved from `palette`. Nothing inside the border is touched.
void PaintSunkenBorder(QPainter& painter, const QRect& box, const QPalette& palette);

// The width of that border on each side.
inline constexpr int kSunkenBorderWidth = 2;

}  // namespace jtx
