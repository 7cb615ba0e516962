#include "trends/trend_chart.h"

#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace jtx {
namespace {

// Colours of the plant's own picture where they fit: steam red for the temperature, the
// gauges' green for the valve.
const QColor kTemperatureColor(0xD7, 0x3F, 0x38);
const QColor kTargetColor(0x1C, 0x20, 0x22);
const QColor kValveColor(0x1F, 0x9E, 0x3A);
const QColor kFailureColor(0xE0, 0x10, 0x10);
const QColor kPump1Color(0x36, 0x2B, 0x74);
const QColor kPump2Color(0x7C, 0x36, 0x7C);
const QColor kPump3Color(0x00, 0x88, 0x87);
const QColor kFlowColor(0xE0, 0x80, 0x00);
const QColor kValveThirdColor(0x1F, 0x9E, 0x3A);

// The % axis runs a little past 0 and 100, so lines there stay in sight, with room for markers.
constexpr double kPercentLow = -4;
constexpr double kPercentHigh = 112;
constexpr double kMarkerAt = 106;
constexpr double kMarkerSize = 9;
// Pixels a time label needs.
constexpr double kPixelsPerTick = 90;
// The target's pieces a chart draws at most; each is a series of its own, and a chart of
// thousands of series takes seconds to lay out and megabytes to write.
constexpr std::size_t kMostTargetPieces = 64;

int Branch(TrendKind kind) {
  return static_cast<int>(kind);
}

// Appends a point unless it repeats the last one; a level run keeps only its ends.
void Push(QList<QPointF>& points, double x, double y) {
  const qsizetype n = points.size();
  if (n > 0 && points[n - 1].x() == x && points[n - 1].y() == y) return;
  if (n > 1 && points[n - 1].y() == y && points[n - 2].y() == y) {
    points[n - 1].setX(x);
    return;
  }
  points.append(QPointF(x, y));
}

// A column's stroke: from the extreme nearer to where the line comes from to the other, then to
// its last value. A step line first runs level to the column at the value it had.
void PushColumn(QList<QPointF>& points, double x, const ColumnValue& v, double& previous,
                bool step) {
  if (std::isnan(v.last)) return;
  if (step && !std::isnan(previous)) Push(points, x, previous);
  if (v.min != v.max) {
    const bool low_first =
        std::isnan(previous) || std::fabs(previous - v.min) <= std::fabs(previous - v.max);
    Push(points, x, low_first ? v.min : v.max);
    Push(points, x, low_first ? v.max : v.min);
  }
  Push(points, x, v.last);
  previous = v.last;
}

// A % axis: its range and a labelled tick every 20 % from 0.
void SetPercentScale(QValueAxis& axis) {
  axis.setRange(kPercentLow, kPercentHigh);
  axis.setTickType(QValueAxis::TicksDynamic);
  axis.setTickAnchor(0);
  axis.setTickInterval(20);
  axis.setLabelFormat(QStringLiteral("%.0f"));
}

// Everything but the temperature holds its value from one run to the next.
bool IsStep(std::size_t value) {
  return value > kTemperature3;
}

}  // namespace

TrendChart::TrendChart(TrendKind kind, QGraphicsItem* parent) : QChart(parent), kind_(kind) {
  setTitle(TrendTitle(kind));
  QFont title_font = titleFont();
  title_font.setBold(true);
  setTitleFont(title_font);
  setAnimationOptions(QChart::NoAnimation);
  setBackgroundRoundness(0);
  setMargins(QMargins(4, 4, 16, 4));  // room for the last time label
  legend()->setAlignment(Qt::AlignBottom);

  time_axis_ = new QCategoryAxis;
  time_axis_->setTitleText(QStringLiteral("čas od spuštění"));
  time_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  addAxis(time_axis_, Qt::AlignBottom);

  left_axis_ = new QValueAxis;
  addAxis(left_axis_, Qt::AlignLeft);
  if (kind == TrendKind::kPumps) {
    left_axis_->setTitleText(QStringLiteral("[%]"));
    SetPercentScale(*left_axis_);
    lines_[kPump1] =
        AddLine(QStringLiteral("čerpadlo 1 – otáčky"), kPump1Color, 2, Qt::SolidLine, left_axis_);
    lines_[kPump2] =
        AddLine(QStringLiteral("čerpadlo 2 – zapnuto"), kPump2Color, 3, Qt::SolidLine, left_axis_);
    lines_[kPump3] =
        AddLine(QStringLiteral("čerpadlo 3 – zapnuto"), kPump3Color, 2, Qt::DashLine, left_axis_);
    lines_[kFlow] = AddLine(QStringLiteral("průtok"), kFlowColor, 2, Qt::SolidLine, left_axis_);
    lines_[kValveThird] =
        AddLine(QStringLiteral("ventily celkem / 3"), kValveThirdColor, 1, Qt::DotLine, left_axis_);
    return;
  }

  const int b = Branch(kind);
  left_axis_->setTitleText(QStringLiteral("teplota [°C]"));
  // Ticks at round steps from 0; the step follows the temperature (ShowTemperatureRange).
  left_axis_->setTickType(QValueAxis::TicksDynamic);
  left_axis_->setTickAnchor(0);
  right_axis_ = new QValueAxis;
  right_axis_->setTitleText(QStringLiteral("otevření ventilu [%]"));
  SetPercentScale(*right_axis_);
  right_axis_->setGridLineVisible(false);
  addAxis(right_axis_, Qt::AlignRight);

  lines_[kOpening1 + b] =
      AddLine(QStringLiteral("otevření ventilu"), kValveColor, 1.5, Qt::SolidLine, right_axis_);
  lines_[kTemperature1 + b] =
      AddLine(QStringLiteral("teplota"), kTemperatureColor, 2, Qt::SolidLine, left_axis_);
  target_pieces_.push_back(
      AddLine(QStringLiteral("zadaná teplota"), kTargetColor, 1.5, Qt::DashLine, left_axis_));

  failures_ = new QScatterSeries;
  failures_->setName(QStringLiteral("hlášení chyby"));
  failures_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  failures_->setMarkerSize(kMarkerSize);
  failures_->setColor(kFailureColor);
  failures_->setBorderColor(kFailureColor);
  addSeries(failures_);
  failures_->attachAxis(time_axis_);
  failures_->attachAxis(right_axis_);
}

TrendChart::~TrendChart() = default;

QLineSeries* TrendChart::AddLine(const QString& name, const QColor& color, qreal width,
                                 Qt::PenStyle style, QValueAxis* axis) {
  auto* line = new QLineSeries;
  line->setName(name);
  QPen pen(color, width, style);
  pen.setCapStyle(Qt::FlatCap);
  line->setPen(pen);
  addSeries(line);
  line->attachAxis(time_axis_);
  line->attachAxis(axis);
  return line;
}

QLineSeries* TrendChart::Line(TrendValue value) const {
  return lines_[value];
}

std::vector<QLineSeries*> TrendChart::TargetPieces() const {
  return target_pieces_;
}

std::size_t TrendChart::PlotColumns() const {
  return static_cast<std::size_t>(std::max(1.0, std::floor(plotArea().width())));
}

// Seconds of plant time, or from the span's start where the span is so short for its place on the
// clock that a double would not tell its columns apart (a file's rows near 2^64 ms; a window's
// spans of minutes and more never are).
void TrendChart::SetOrigin(const TrendColumns& columns) {
  const std::uint64_t span = std::max<std::uint64_t>(columns.to_ms - columns.from_ms, 1);
  origin_ms_ = columns.to_ms / span <= (std::uint64_t{1} << 30) ? 0 : columns.from_ms;
}

double TrendChart::X(std::uint64_t t_ms) const {
  return static_cast<double>(t_ms - origin_ms_) / 1000.0;
}

double TrendChart::ColumnX(const TrendColumns& columns, std::size_t c) const {
  // As TrendColumns::CenterMs, from the origin.
  const double width = static_cast<double>(columns.to_ms - columns.from_ms) /
                       static_cast<double>(columns.columns.size());
  return (static_cast<double>(columns.from_ms - origin_ms_) +
          (static_cast<double>(c) + 0.5) * width) /
         1000.0;
}

void TrendChart::Show(const TrendColumns& columns) {
  SetOrigin(columns);
  // The axes first: a series lays its points out again on every change of an axis it is on.
  ShowTimeAxis(columns);
  if (kind_ != TrendKind::kPumps) ShowTemperatureRange(columns);
  for (std::size_t v = 0; v < kTrendValueCount; ++v) {
    QLineSeries* line = lines_[v];
    if (line == nullptr) continue;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(columns.columns.size() * 3 + 2));
    double previous = columns.before[v];
    if (!std::isnan(previous)) Push(points, X(columns.from_ms), previous);
    for (std::size_t c = 0; c < columns.columns.size(); ++c) {
      PushColumn(points, ColumnX(columns, c), columns.columns[c].values[v], previous, IsStep(v));
    }
    line->replace(points);
  }
  if (kind_ == TrendKind::kPumps) return;

  const int b = Branch(kind_);
  ShowTargets(columns, kTarget1 + b);
  // A marker at a failed column, but none within half a marker of the one before: every failed
  // column still lies under one, and a span of failures makes one item every few pixels, not
  // one a pixel (each is an item of the scene and a few hundred bytes of SVG).
  const std::size_t n = columns.columns.size();
  const double pixels_per_column = std::max(1.0, plotArea().width() / static_cast<double>(n));
  QList<QPointF> marks;
  std::size_t marked = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (std::isnan(columns.columns[c].values[kFailed1 + b].last)) continue;
    if (!marks.isEmpty() &&
        static_cast<double>(c - marked) * pixels_per_column <= kMarkerSize / 2) {
      continue;
    }
    marks.append(QPointF(ColumnX(columns, c), kMarkerAt));
    marked = c;
  }
  failures_->replace(marks);
}

// The target as a step line, broken where the sampled columns hold no number. Where it would
// break into more than kMostTargetPieces pieces, the narrowest breaks are bridged, the line
// running on at the value before them: a target that flickers at the scale of pixels draws as
// one line, not as thousands of series.
void TrendChart::ShowTargets(const TrendColumns& columns, std::size_t value) {
  const std::size_t n = columns.columns.size();
  auto no_number = [&](std::size_t c) {
    const TrendColumns::Column& column = columns.columns[c];
    return column.sampled && std::isnan(column.values[value].last) &&
           std::isnan(column.values[value].min);
  };
  // The breaks between two numbers: their first column and their width in columns.
  std::vector<std::pair<std::size_t, std::size_t>> breaks;
  {
    bool line = !std::isnan(columns.before[value]);
    std::size_t open = n;  // where the break being passed began; n while none is
    for (std::size_t c = 0; c < n; ++c) {
      if (no_number(c)) {
        if (line && open == n) open = c;
      } else if (!std::isnan(columns.columns[c].values[value].last)) {
        if (open != n) breaks.emplace_back(open, c - open);
        open = n;
        line = true;
      }
    }
  }
  std::vector<bool> bridged(n, false);
  if (breaks.size() >= kMostTargetPieces) {
    // Only breaks wider than the widest of those that cannot all be kept: never some of a width.
    std::vector<std::size_t> widths;
    widths.reserve(breaks.size());
    for (const auto& b : breaks) widths.push_back(b.second);
    const auto cut = widths.begin() + static_cast<std::ptrdiff_t>(kMostTargetPieces - 1);
    std::nth_element(widths.begin(), cut, widths.end(), std::greater<>());
    for (const auto& [first, width] : breaks) {
      if (width <= *cut) {
        std::fill_n(bridged.begin() + static_cast<std::ptrdiff_t>(first), width, true);
      }
    }
  }

  std::vector<QList<QPointF>> pieces(1);
  double previous = columns.before[value];
  if (!std::isnan(previous)) Push(pieces.back(), X(columns.from_ms), previous);
  for (std::size_t c = 0; c < n; ++c) {
    if (bridged[c]) continue;
    if (no_number(c)) {
      if (!pieces.back().isEmpty()) pieces.emplace_back();
      previous = kNoValue;
      continue;
    }
    PushColumn(pieces.back(), ColumnX(columns, c), columns.columns[c].values[value], previous,
               true);
  }
  if (pieces.back().isEmpty() && pieces.size() > 1) pieces.pop_back();
  while (target_pieces_.size() < pieces.size()) {
    QLineSeries* piece =
        AddLine(target_pieces_.front()->name(), kTargetColor, 1.5, Qt::DashLine, left_axis_);
    // One entry in the legend for all the pieces.
    for (QLegendMarker* marker : legend()->markers(piece)) marker->setVisible(false);
    target_pieces_.push_back(piece);
  }
  for (std::size_t i = 0; i < target_pieces_.size(); ++i) {
    target_pieces_[i]->replace(i < pieces.size() ? pieces[i] : QList<QPointF>());
  }
}

void TrendChart::ShowTimeAxis(const TrendColumns& columns) {
  const auto most = static_cast<std::size_t>(std::max(2.0, plotArea().width() / kPixelsPerTick));
  // Its labels are laid out anew on every change: only when the span or the room changed.
  const std::array<std::uint64_t, 3> shown{columns.from_ms, columns.to_ms, most};
  if (shown == time_axis_shows_) return;
  time_axis_shows_ = shown;
  for (const QString& label : time_axis_->categoriesLabels()) time_axis_->remove(label);
  const double from = X(columns.from_ms);
  const double to = X(columns.to_ms);
  time_axis_->setStartValue(from);
  std::vector<TimeTick> ticks = TimeTicks(columns.from_ms, columns.to_ms, most);
  // Labels wider than the room of one (days by the billion) get fewer ticks, not cut short.
  const QFontMetricsF metrics(time_axis_->labelsFont());
  double widest = 0;
  for (const TimeTick& tick : ticks) {
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
  }
  if (widest > kPixelsPerTick) {
    const double fewer = plotArea().width() / (widest + kPixelsPerTick / 8);
    ticks =
        TimeTicks(columns.from_ms, columns.to_ms, static_cast<std::size_t>(std::max(1.0, fewer)));
  }
  for (const TimeTick& tick : ticks) {
    time_axis_->append(QString::fromStdString(tick.label), X(tick.t_ms));
  }
  time_axis_->setRange(from, to);
}

// The °C axis spans the temperature, and the target where it lies near enough to be of use;
// never less than two degrees.
void TrendChart::ShowTemperatureRange(const TrendColumns& columns) {
  const int b = Branch(kind_);
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  auto take = [&](std::size_t value, const std::array<double, 2>& limits) {
    for (const TrendColumns::Column& column : columns.columns) {
      for (double v : {column.values[value].min, column.values[value].max}) {
        if (std::isfinite(v) && v >= limits[0] && v <= limits[1]) {
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
    }
  };
  constexpr double kAll = std::numeric_limits<double>::max();
  take(kTemperature1 + b, {-kAll, kAll});
  if (!std::isfinite(low)) {
    low = 19;
    high = 21;
  }
  take(kTarget1 + b, {low - 50, high + 50});
  const double middle = (low + high) / 2;
  const double half = std::max(1.0, (high - low) / 2 * 1.08);
  // Ticks at round steps (1, 2 or 5 times a power of ten), at most six of them, from 0.
  const double rough = 2 * half / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) {
      step = m * power;
      break;
    }
  }
  // Setting the scale, even to the one it has, lays the whole chart out anew and typesets its
  // labels again; a window following the present keeps one scale for minutes.
  const double min = std::floor((middle - half) / step) * step;
  const double max = std::ceil((middle + half) / step) * step;
  const QString format = step >= 1     ? QStringLiteral("%.0f")
                         : step >= 0.1 ? QStringLiteral("%.1f")
                                       : QStringLiteral("%.2f");
  if (left_axis_->tickInterval() != step) left_axis_->setTickInterval(step);
  if (left_axis_->labelFormat() != format) left_axis_->setLabelFormat(format);
  if (left_axis_->min() != min || left_axis_->max() != max) left_axis_->setRange(min, max);
}

}  // namespace jtx
