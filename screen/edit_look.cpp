#include "screen/edit_look.h"

#include <QPainter>

#include "screen/colors.h"

namespace jtx {
namespace {

// One edge: a column down the left or right, a row along the top or bottom, each one pixel wide.
void Column(QPainter& painter, int x, int top, int bottom, const QColor& colour) {
  if (bottom >= top) painter.fillRect(QRect(x, top, 1, bottom - top + 1), colour);
}
void Row(QPainter& painter, int y, int left, int right, const QColor& colour) {
  if (right >= left) painter.fillRect(QRect(left, y, right - left + 1, 1), colour);
}

}  // namespace

void PaintSunkenBorder(QPainter& painter, const QRect& box, const QPalette& palette) {
  if (box.width() < 2 || box.height() < 2) return;
  const QColor shadow = ResolveColor(clBtnShadow, palette);
  const QColor highlight = ResolveColor(clBtnHighlight, palette);
  const QColor dark = ResolveColor(clBlack, palette);
  const QColor light = ResolveColor(cl3DLight, palette);
  const int l = box.left();
  const int t = box.top();
  const int r = box.right();
  const int b = box.bottom();
  // The light edges own the corners they share with the dark ones, bottom-left and top-right.
  Column(painter, l, t, b - 1, shadow);
  Row(painter, t, l, r - 1, shadow);
  Row(painter, b, l, r, highlight);
  Column(painter, r, t, b, highlight);
  if (box.width() < 5 || box.height() < 5) return;
  Column(painter, l + 1, t + 1, b - 2, dark);
  Row(painter, t + 1, l + 1, r - 2, dark);
  Row(painter, b - 1, l + 1, r - 1, light);
  Column(painter, r - 1, t + 1, b - 1, light);
}

}  // namespace jtx
