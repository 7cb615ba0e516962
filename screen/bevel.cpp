/*
 * Paints a bevel as two touching one-pixel lines along one edge, one in the highlight and one in
 * the shadow colour, or nothing for a spacer.
 */
#include "screen/bevel.h"

#include <QPainter>

#include <utility>

#include "screen/colors.h"

namespace jtx {

TBevel::TBevel(std::string name, const QRect& box, TBevelShape shape, TBevelStyle style)
    : TGraphicControl(std::move(name), box), shape_(shape), style_(style) {}

void TBevel::Paint(QPainter& painter) const {
  const QPalette palette = Palette();
  const bool raised = style_ == TBevelStyle::kRaised;
  // The first line is the upper or left one. Raised puts the highlight there and the shadow
  // second; any other style swaps them.
  const QColor first = ResolveColor(raised ? clBtnHighlight : clBtnShadow, palette);
  const QColor second = ResolveColor(raised ? clBtnShadow : clBtnHighlight, palette);
  const int w = Width();
  const int h = Height();
  switch (shape_) {
    case TBevelShape::kTopLine:
      painter.fillRect(QRect(0, 0, w, 1), first);
      painter.fillRect(QRect(0, 1, w, 1), second);
      break;
    case TBevelShape::kBottomLine:
      // Coordinates start at the control's own corner: with a height of 10 the lines fill rows 8
      // and 9.
      painter.fillRect(QRect(0, h - 2, w, 1), first);
      painter.fillRect(QRect(0, h - 1, w, 1), second);
      break;
    case TBevelShape::kLeftLine:
      painter.fillRect(QRect(0, 0, 1, h), first);
      painter.fillRect(QRect(1, 0, 1, h), second);
      break;
    case TBevelShape::kRightLine:
      painter.fillRect(QRect(w - 2, 0, 1, h), first);
      painter.fillRect(QRect(w - 1, 0, 1, h), second);
      break;
    case TBevelShape::kSpacer:
      break;
  }
}

}  // namespace jtx
