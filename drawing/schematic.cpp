/*
 * Turns constant shape tables into pixels. MapPoint scales every vertex from logical units to
 * whole pixels, and Canvas draws the mapped polygons through the caller's painter. PaintSchematic
 * fixes the painting order, which matters because later shapes cover earlier ones. RenderSchematic
 * paints into an image and keeps it per dpi, while RadiatorBox repeats the mapping without
 * painting, so its answer agrees with the picture. The image cache is the only state that outlives
 * a call, and a mutex guards it.
 */
#include "drawing/schematic.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>

#include "drawing/assets/schematic_shapes.h"
#include "drawing/rounding.h"

namespace jtx {

namespace {

namespace s = schematic;

// Beyond this the picture would need gigabytes; no screen comes near it.
constexpr int kMaxDpi = 960;

// The ink's numeric value is the index into kInkRgb, so enum and table must keep the same order.
// fromRgb ignores any alpha bits, which makes each ink opaque.
QColor InkColor(s::Ink ink) {
  return QColor::fromRgb(static_cast<QRgb>(s::kInkRgb[static_cast<std::size_t>(ink)]));
}

// A point of logical units on the pixel rectangle (0, 0)..(right, bottom).
QPoint MapPoint(s::Point p, int right, int bottom) {
  // A coordinate equal to the logical width lands on `right` itself. With a picture 608 wide,
  // right is 607 and x = 8000 of 16000 gives 303.5, rounded to 304.
  return {static_cast<int>(MulDiv(p.x, right, s::kLogicalWidth)),
          static_cast<int>(MulDiv(p.y, bottom, s::kLogicalHeight))};
}

// Maps logical units onto the pixel rectangle (0, 0)..(W - 1, H - 1), rounding every vertex to
// a whole pixel first so that shared edges of neighbouring shapes meet without gaps or overlaps.
class Canvas {
 public:
  // The size must be at least 1 x 1. Subtracting 1 puts the far logical edge on the last pixel
  // instead of one past it.
  Canvas(QPainter& painter, QSize size)
      : painter_(painter), right_(size.width() - 1), bottom_(size.height() - 1) {}

  QPoint Map(s::Point p) const { return MapPoint(p, right_, bottom_); }

  void Fill(s::Ink ink, std::span<const s::Point> points) {
    // Without a pen the fill alone decides the pixels; a pen left from an earlier outline would
    // widen the shape.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(InkColor(ink));
    painter_.drawPolygon(Polygon(points), Qt::OddEvenFill);
  }

  void Fill(const s::Pipe& pipe) { Fill(pipe.ink, Corners(pipe.box)); }
  void Fill(s::Ink ink, const s::Box& box) { Fill(ink, Corners(box)); }

  // The closed outline through `points`, pen `units` wide: one pixel at the natural size.
  void Outline(s::Ink ink, int units, std::span<const s::Point> points) {
    // A 26-unit pen gives 26 * 607 / 16000 = 0.99, so 1 pixel at a width of 608, and 2 pixels at
    // 1216. The lower bound keeps a pen from rounding away to 0 in a small picture.
    const int width = std::max<int>(1, static_cast<int>(MulDiv(units, right_, s::kLogicalWidth)));
    QPen pen(InkColor(ink));
    if (width == 1) {
      pen.setWidth(1);
      // Cosmetic keeps the line at one pixel even if the caller's painter carries a scaling
      // transform.
      pen.setCosmetic(true);
    } else {
      pen.setWidth(width);
      pen.setJoinStyle(Qt::RoundJoin);
      // The polyline starts and ends at the same vertex without a join there, so round caps fill
      // the notch a wide pen would leave.
      pen.setCapStyle(Qt::RoundCap);
    }
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    QPolygon polygon = Polygon(points);
    // drawPolyline does not close the figure, so the first vertex is repeated. This needs at least
    // one point.
    polygon << polygon.front();
    painter_.drawPolyline(polygon);
  }

  void FilledOutlined(s::Ink fill, s::Ink line, int units, std::span<const s::Point> points) {
    // The outline goes second, or the fill would cover the inner half of a wide pen.
    Fill(fill, points);
    Outline(line, units, points);
  }

 private:
  static std::array<s::Point, 4> Corners(const s::Box& b) {
    // The corners go round the rectangle in order; swapping two neighbours would make the sides
    // cross.
    return {{{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}};
  }

  QPolygon Polygon(std::span<const s::Point> points) const {
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const s::Point& p : points) polygon << Map(p);
    return polygon;
  }

  QPainter& painter_;
  int right_;
  int bottom_;
};

s::Box Drop(const s::Branch& b) {
  return {b.c - s::kPipeHalf, s::kDropTop, b.c + s::kPipeHalf, s::kValveTop};
}

// `index` picks this branch's columns in the rib and connector tables, so it must be the position
// of `b` in kBranches.
void PaintBranch(Canvas& canvas, const s::Branch& b, std::size_t index) {
  // The vertex order makes the two diagonals cross, so the body is two triangles, one on the top
  // edge and one on the bottom edge, with their tips meeting in the middle.
  const std::array<s::Point, 4> body = {{{b.valve_left, s::kValveBottom},
                                         {b.valve_right, s::kValveTop},
                                         {b.valve_left, s::kValveTop},
                                         {b.valve_right, s::kValveBottom}}};
  canvas.FilledOutlined(s::Ink::kWhite, s::Ink::kOutline, s::kValvePen, body);
  const std::array<s::Point, 3> actuator = {{{b.c, s::kActuatorTipY},
                                             {b.c - s::kActuatorLength, s::kActuatorBottom},
                                             {b.c - s::kActuatorLength, s::kActuatorTop}}};
  canvas.FilledOutlined(s::Ink::kOutline, s::Ink::kOutline, s::kValvePen, actuator);

  canvas.Fill(s::Ink::kSupply,
              {b.c - s::kPipeHalf, s::kValveBottom, b.c + s::kPipeHalf, s::kPipeDownBottom});

  for (const s::Rib& rib : s::kRibs) {
    const s::Span cols = rib.columns[index];
    canvas.Fill(s::Ink::kRadiator, {cols.from, rib.rows.from, cols.to, rib.rows.to});
  }
  for (const s::Connector& link : s::kConnectors) {
    const s::Span cols = link.columns[index];
    canvas.Fill(s::Ink::kRadiator, {cols.from, link.upper_rows.from, cols.to, link.upper_rows.to});
    canvas.Fill(s::Ink::kRadiator, {cols.from, link.lower_rows.from, cols.to, link.lower_rows.to});
  }

  canvas.Fill(s::Ink::kSupply, {b.c, s::kStubTop, b.e, s::kPipeDownBottom});
  canvas.Fill(s::Ink::kReturn, {b.s, s::kReturnStubTop, b.r + s::kPipeHalf, s::kReturnStubBottom});
  canvas.Fill(s::Ink::kReturn, {b.r - s::kPipeHalf, s::kReturnStubTop, b.r + s::kPipeHalf, b.b});
}

}  // namespace

QSize SchematicNaturalSize(int dpi) {
  if (dpi < 1 || dpi > kMaxDpi) return QSize(0, 0);
  const auto pixels = [dpi](int units) {
    // Rounds twice on purpose of the size rule: first to hundredths of a millimetre, then to
    // pixels. One rounding over the combined ratio could differ by a pixel. One inch of units
    // gives 2540, hence exactly `dpi` pixels.
    const std::int64_t hundredths_mm = MulDiv(units, 2540, s::kUnitsPerInch);
    return static_cast<int>(MulDiv(hundredths_mm, dpi, 2540));
  };
  return QSize(pixels(s::kBoundsWidth), pixels(s::kBoundsHeight));
}

QRect RadiatorBox(int branch, QSize size) {
  if (branch < 0 || branch > 2 || size.width() < 1 || size.height() < 1) return {};
  const int right = size.width() - 1;
  const int bottom = size.height() - 1;
  const auto b = static_cast<std::size_t>(branch);
  // Rows are searched over all ribs because their heights may differ, but the columns below come
  // from the first and last rib, so kRibs must run from left to right. Connectors are not looked
  // at: one reaching beyond the ribs would fall outside the box.
  int rows_from = s::kRibs.front().rows.from;
  int rows_to = s::kRibs.front().rows.to;
  for (const s::Rib& rib : s::kRibs) {
    rows_from = std::min(rows_from, rib.rows.from);
    rows_to = std::max(rows_to, rib.rows.to);
  }
  const QPoint top_left = MapPoint({s::kRibs.front().columns[b].from, rows_from}, right, bottom);
  const QPoint bottom_right = MapPoint({s::kRibs.back().columns[b].to, rows_to}, right, bottom);
  // A filled shape covers the pixels up to its mapped right and bottom edges, not those edges.
  return QRect(top_left, QSize(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y()));
}

void PaintSchematic(QPainter& painter, QSize size) {
  if (size.width() < 1 || size.height() < 1) return;
  painter.save();
  // Blended edges would spoil the whole-pixel mapping, in which neighbouring shapes share exact
  // borders. The save and restore around the painting give the caller back its own hint, pen and
  // brush.
  painter.setRenderHint(QPainter::Antialiasing, false);
  Canvas canvas(painter, size);

  canvas.FilledOutlined(s::Ink::kSteam, s::Ink::kOutline, s::kExchangerPen, s::kSteamSide);
  canvas.FilledOutlined(s::Ink::kSupply, s::Ink::kOutline, s::kExchangerPen, s::kWaterSide);

  canvas.Fill(s::kSteamInlet);
  for (const s::Pipe& pipe : s::kCondensate) canvas.Fill(pipe);

  for (const s::Pipe& pipe : s::kSupplySide) canvas.Fill(pipe);
  // This drop goes before its branch, so the valve is painted over its lower end. The other two
  // drops follow the loop and lie over their valves.
  canvas.Fill(s::Ink::kSupply, Drop(s::kBranches[2]));

  // Tests before it decrements, so the unsigned index takes the last branch down to 0 and stops
  // without wrapping.
  for (std::size_t i = s::kBranches.size(); i-- > 0;) {
    PaintBranch(canvas, s::kBranches[i], i);
    // Branch 3's return drop forms the main's right-hand corner, so the main follows it.
    if (i == 2) canvas.Fill(s::kReturnMain);
  }
  canvas.Fill(s::Ink::kSupply, Drop(s::kBranches[0]));
  canvas.Fill(s::Ink::kSupply, Drop(s::kBranches[1]));

  canvas.Fill(s::kSensorLineUpper);
  canvas.Fill(s::kSensorLineLower);
  canvas.FilledOutlined(s::Ink::kSensor, s::Ink::kSensor, s::kSensorPen, s::kSensorDisc);

  painter.restore();
}

QImage RenderSchematic(int dpi) {
  static std::mutex mutex;
  static std::map<int, QImage> cache;
  // Held during painting too, so two threads asking for the same new dpi paint it once and the
  // second finds it in the cache. QImage shares its pixels until one side writes, so returning a
  // copy is cheap and a caller's changes do not reach the cache.
  const std::lock_guard lock(mutex);
  if (const auto found = cache.find(dpi); found != cache.end()) return found->second;

  const QSize size = SchematicNaturalSize(dpi);
  QImage image;
  if (!size.isEmpty()) {
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
      // A new QImage has undefined pixels, and PaintSchematic leaves uncovered ones alone, so they
      // must be cleared first.
      image.fill(Qt::transparent);
      // The painter ends with this block, before the image is copied into the cache.
      QPainter painter(&image);
      PaintSchematic(painter, size);
    }
  }
  cache.emplace(dpi, image);
  return image;
}

}  // namespace jtx
