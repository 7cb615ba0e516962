/*
 * Draws what lies on top of a chart: marked stretches and moments with their names, and a cursor
 * with a text box. For both items, Set takes ready coordinates, compares them with what is held
 * and returns early when nothing changed; otherwise it announces the geometry change, stores the
 * values and asks for a repaint. boundingRect and paint then work from the stored values alone, so
 * Set is the only way to change the picture.
 */
#include "trends/chart_items.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jtx {
namespace {

// Qt Charts stacks a chart's parts by these z-values: the grid at 2, the axes at 3, the series at
// 4, the legend at 5, the topmost at 6.
constexpr qreal kShapesZ = 2.5;
constexpr qreal kNamesZ = 4.5;
constexpr qreal kCursorZ = 6.5;

// A name on a pale ground, so that it reads over lines and bands.
void PaintName(QPainter& painter, const QPointF& at, const QString& text, const QFontMetricsF& fm,
               double scale) {
  const double pad = 2 * scale;
  const QRectF box(at, QSizeF(fm.horizontalAdvance(text) + 2 * pad, fm.height() + pad));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 210));
  painter.drawRect(box);
  painter.setPen(Qt::black);
  painter.drawText(box.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Compares coordinates exactly: a mark that moves by a fraction of a pixel counts as changed and
// is repainted.
bool Same(const MarkShapes& a, const MarkShapes& b) {
  auto same_band = [](const MarkShapes::Band& x, const MarkShapes::Band& y) {
    return x.left == y.left && x.right == y.right && x.color == y.color && x.label == y.label;
  };
  auto same_line = [](const MarkShapes::Line& x, const MarkShapes::Line& y) {
    return x.x == y.x && x.color == y.color && x.label == y.label;
  };
  return a.plot == b.plot && a.scale == b.scale && a.font == b.font &&
         std::equal(a.bands.begin(), a.bands.end(), b.bands.begin(), b.bands.end(), same_band) &&
         std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(), same_line);
}

}  // namespace

ChartMarks::ChartMarks(Layer layer, QGraphicsItem* parent) : QGraphicsItem(parent), layer_(layer) {
  setZValue(layer == Layer::kShapes ? kShapesZ : kNamesZ);
  // Clicks pass through to the chart's parts below.
  setAcceptedMouseButtons(Qt::NoButton);
}

void ChartMarks::Set(const MarkShapes& shapes) {
  if (shapes.Empty() && shapes_.Empty()) {
    shapes_.plot = shapes.plot;  // no geometry change: the bounding box of nothing is not drawn
    return;
  }
  // A refresh that shows the same marks again repaints nothing of the plot.
  if (Same(shapes, shapes_)) return;
  // Has to come before shapes_ changes: boundingRect reads shapes_, and the scene needs the old
  // rectangle to clear what was drawn there.
  prepareGeometryChange();
  shapes_ = shapes;
  update();
}

QRectF ChartMarks::boundingRect() const {
  if (shapes_.Empty()) return {};
  return shapes_.plot.adjusted(-2, -2, 2, 2);
}

void ChartMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF& plot = shapes_.plot;
  if (plot.isEmpty() || (shapes_.bands.empty() && shapes_.lines.empty())) return;
  painter->save();
  // Bands may begin or end outside the plot; the clip cuts them, which also keeps the painting
  // within boundingRect.
  painter->setClipRect(plot);
  if (layer_ == Layer::kShapes) {
    for (const MarkShapes::Band& band : shapes_.bands) {
      painter->fillRect(QRectF(QPointF(band.left, plot.top()), QPointF(band.right, plot.bottom())),
                        band.color);
    }
    for (const MarkShapes::Line& line : shapes_.lines) {
      QPen pen(line.color, 1.5 * shapes_.scale, Qt::DashDotLine);
      // The default square cap would lengthen each dash and dot by half the pen's width at both
      // ends and narrow the gaps.
      pen.setCapStyle(Qt::FlatCap);
      painter->setPen(pen);
      painter->drawLine(QPointF(line.x, plot.top()), QPointF(line.x, plot.bottom()));
    }
  } else {
    painter->setFont(shapes_.font);
    const QFontMetricsF fm(shapes_.font);
    // Names from the top down, each a row lower than one it would overlap.
    std::vector<QRectF> taken;
    // Puts a name at the top beside x, or lower where that place is taken. With scale 1, plot top
    // 10 and font height 14, the first box spans 12 to 28; one overlapping it moves to 29. The
    // size must match the box that PaintName draws.
    auto place = [&](double x, const QString& text) {
      QPointF at(x + 2 * shapes_.scale, plot.top() + 2 * shapes_.scale);
      const QSizeF size(fm.horizontalAdvance(text) + 4 * shapes_.scale,
                        fm.height() + 2 * shapes_.scale);
      // Goes round again after a move, since the new place may overlap a box already passed. A
      // name only moves down, past one box at a time, so the loop ends.
      for (bool moved = true; moved;) {
        moved = false;
        for (const QRectF& other : taken) {
          if (QRectF(at, size).intersects(other)) {
            at.setY(other.bottom() + 1);
            moved = true;
          }
        }
      }
      taken.emplace_back(at, size);
      PaintName(*painter, at, text, fm, shapes_.scale);
    };
    for (const MarkShapes::Band& band : shapes_.bands) {
      // A band that began before the visible span has its name at the plot's left edge, not
      // clipped away with its start.
      if (!band.label.isEmpty()) place(std::max(band.left, plot.left()), band.label);
    }
    for (const MarkShapes::Line& line : shapes_.lines) {
      if (!line.label.isEmpty()) place(line.x, line.label);
    }
  }
  painter->restore();
}

ChartCursor::ChartCursor(QGraphicsItem* parent) : QGraphicsItem(parent) {
  setZValue(kCursorZ);
  setAcceptedMouseButtons(Qt::NoButton);
  // Set places the cursor but leaves its visibility alone: the owner has to show it.
  setVisible(false);
}

void ChartCursor::Set(const QRectF& plot, double x, const QString& text, const QFont& font,
                      double scale) {
  if (plot == plot_ && x == x_ && text == text_ && font == font_ && scale == scale_) return;
  prepareGeometryChange();
  plot_ = plot;
  x_ = x;
  text_ = text;
  font_ = font;
  scale_ = scale;
  const QFontMetricsF fm(font_);
  const double pad = 4 * scale_;
  // The huge rectangle leaves the text its natural size, with its own line breaks.
  const QRectF lines = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text_);
  QSizeF size(lines.width() + 2 * pad, lines.height() + 2 * pad);
  const double gap = 6 * scale_;
  double left = x_ + gap;
  // Flips to the left only if the box fits there. With scale 1, x 450, box width 80 and a plot
  // from 50 to 500, the right side would end at 536, so the box starts at 364. Where neither side
  // has room it stays on the right.
  if (left + size.width() > plot_.right() && x_ - gap - size.width() >= plot_.left()) {
    left = x_ - gap - size.width();
  }
  box_ = QRectF(QPointF(left, plot_.top() + gap), size);
  update();
}

QRectF ChartCursor::boundingRect() const {
  // Half of 1.5 pen widths: a little more than the line covers.
  const double half = 1.5 * scale_;
  return QRectF(QPointF(x_ - half, plot_.top()), QPointF(x_ + half, plot_.bottom()))
      .united(box_)
      .adjusted(-1, -1, 1, 1);
}

void ChartCursor::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setPen(QPen(QColor(0, 0, 0, 170), 1 * scale_));
  painter->drawLine(QPointF(x_, plot_.top()), QPointF(x_, plot_.bottom()));
  painter->setPen(QPen(QColor(0x60, 0x60, 0x60), 1 * scale_));
  painter->setBrush(QColor(255, 255, 255, 235));
  painter->drawRect(box_);
  painter->setFont(font_);
  painter->setPen(Qt::black);
  // The same padding as Set used to size the box; a different one would push the text out of it.
  const double pad = 4 * scale_;
  painter->drawText(box_.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignTop, text_);
  painter->restore();
}

}  // namespace jtx
