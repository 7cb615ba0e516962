#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>

#include <vector>

namespace jtx {

// What a chart draws of its marks, in its own coordinates: bands over stretches of time and
// lines at moments, each with its name.
struct MarkShapes {
  struct Band {
    double left, right;
    QColor color;
    QString label;
  };
  struct Line {
    double x;
    QColor color;
    QString label;
  };
  QRectF plot;
  std::vector<Band> bands;
  std::vector<Line> lines;
  QFont font;
  double scale = 1;

  // Nothing to draw.
  bool Empty() const { return bands.empty() && lines.empty(); }
};

// The marks, drawn in two layers of the chart: the bands and lines above the grid and behind the
// series, their names above the series, so that every line shows through a band and every name
// can be read.
class ChartMarks : public QGraphicsItem {
 public:
  enum class Layer { kShapes, kNames };
  ChartMarks(Layer layer, QGraphicsItem* parent);
  // Repaints where the marks were and are; nothing while there are none, so that a chart without
  // marks repaints no more of itself than its lines.
  void Set(const MarkShapes& shapes);
  const MarkShapes& Shapes() const { return shapes_; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  Layer layer_;
  MarkShapes shapes_;
};

// The cursor: a vertical line over the plot area and a box of text lines beside it, on the side
// where there is room. An item of its own above everything, so that moving it repaints only the
// two places.
class ChartCursor : public QGraphicsItem {
 public:
  explicit ChartCursor(QGraphicsItem* parent);
  void Set(const QRectF& plot, double x, const QString& text, const QFont& font, double scale);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QRectF plot_;
  double x_ = 0;
  QString text_;
  QFont font_;
  double scale_ = 1;
  QRectF box_;
};

}  // namespace jtx
