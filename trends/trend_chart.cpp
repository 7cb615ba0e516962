#include "trends/trend_chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QGraphicsSceneResizeEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "series/clock_time.h"
#include "trends/chart_items.h"

namespace jtx {
namespace {

// Okabe and Ito's palette ("Color Universal Design", 2008), which readers with any common colour
// vision deficiency tell apart.
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kOrange(0xE6, 0x9F, 0x00);
const QColor kSkyBlue(0x56, 0xB4, 0xE9);
const QColor kBluishGreen(0x00, 0x9E, 0x73);
const QColor kYellow(0xF0, 0xE4, 0x42);
const QColor kBlue(0x00, 0x72, 0xB2);
const QColor kVermillion(0xD5, 0x5E, 0x00);
const QColor kReddishPurple(0xCC, 0x79, 0xA7);

// How opaque a value's band of swing is: the lines behind it stay in sight.
constexpr int kBandAlpha = 64;
const QColor kHiddenText(0xA0, 0xA0, 0xA0);

// The % axis runs a little past 0 and 100, so lines there stay in sight, with room for markers.
// A branch's runs from -20 to 120 in seven steps, as many as its °C axis has.
constexpr double kPercentLow = -4;
constexpr double kPercentHigh = 112;
constexpr double kBranchPercentLow = -20;
constexpr double kBranchPercentHigh = 120;
constexpr int kTemperatureSteps = 7;
constexpr double kMarkerAt = 110;
constexpr double kMarkerSize = 9;
// Pixels a time label needs.
constexpr double kPixelsPerTick = 90;
// The target's pieces a chart draws at most; each is a series of its own, and a chart of
// thousands of series takes seconds to lay out and megabytes to write.
constexpr std::size_t kMostTargetPieces = 64;
// Text sizes in pixels at scale 1.
constexpr double kLabelPixels = 11;
constexpr double kTitlePixels = 13;
// A swing narrower than this, in pixels, is left to the line.
constexpr double kLeastBandPixels = 1.5;
// Runs over one another: each run's markers along its lines, one every so many pixels, this
// large; its failure markers each this much (%) below the run's before.
constexpr double kRunMarkerEvery = 96;
constexpr double kRunMarkerSize = 8;
constexpr double kRunMarkerStep = 8;

// Runs over one another: the colour and the marker shape of run r. Black is left to the values'
// entries in the legend; yellow reads poorly on white.
QColor RunColour(std::size_t r) {
  const QColor colours[] = {kVermillion, kBlue, kBluishGreen, kReddishPurple, kOrange, kSkyBlue};
  return colours[r % std::size(colours)];
}
QScatterSeries::MarkerShape RunShape(std::size_t r) {
  constexpr QScatterSeries::MarkerShape kShapes[] = {
      QScatterSeries::MarkerShapeCircle, QScatterSeries::MarkerShapeRectangle,
      QScatterSeries::MarkerShapeRotatedRectangle, QScatterSeries::MarkerShapeStar,
      QScatterSeries::MarkerShapePentagon};
  return kShapes[r % std::size(kShapes)];
}
// Runs over one another: each value in a line style of its own, whatever the run's colour.
std::pair<qreal, Qt::PenStyle> RunLineStyle(std::size_t value) {
  switch (value) {
    case kTemperature1:
    case kTemperature2:
    case kTemperature3:
    case kFlow:
      return {2.5, Qt::SolidLine};
    case kTarget1:
    case kTarget2:
    case kTarget3:
      return {1.5, Qt::DashLine};
    case kOpening1:
    case kOpening2:
    case kOpening3:
      return {1.5, Qt::DashDotLine};
    case kPump1:
      return {2, Qt::DashLine};
    case kPump2:
      return {2, Qt::DashDotLine};
    case kPump3:
      return {2, Qt::DotLine};
    default:
      return {1.5, Qt::DashDotDotLine};
  }
}

int Branch(TrendKind kind) {
  return static_cast<int>(kind);
}

const QLocale& Czech() {
  static const QLocale czech(QLocale::Czech, QLocale::Czechia);
  return czech;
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
// its last value. A step line first runs level to the column at the value it had. (The target:
// it seldom swings, and its dashes stay readable so.)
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

// A series' points, unless it has these very points: a replace lays the whole series out again
// and repaints all of it, and a refresh that moves the present on leaves most series as they were.
void Replace(QXYSeries& series, const QList<QPointF>& points) {
  const QList<QPointF> shown = series.points();
  const bool same = std::equal(
      shown.begin(), shown.end(), points.begin(), points.end(),
      [](const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); });
  if (!same) series.replace(points);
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

bool IsTarget(std::size_t entry) {
  return entry >= kTarget1 && entry <= kTarget3;
}
bool IsFailure(std::size_t entry) {
  return entry >= kFailed1 && entry <= kFailed3;
}

// A number as Czech text with at most `decimals` places, trailing zeros dropped where `trim`.
QString Number(double v, int decimals, bool trim) {
  QString text = Czech().toString(v, 'f', decimals);
  if (trim && decimals > 0) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith(Czech().decimalPoint())) text.chop(Czech().decimalPoint().size());
  }
  return text;
}

QFont Sized(QFont font, double pixels, bool bold = false) {
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  font.setBold(bold);
  return font;
}

}  // namespace

TrendChart::TrendChart(TrendKind kind, QGraphicsItem* parent) : QChart(parent), kind_(kind) {
  setTitle(TrendTitle(kind));
  setAnimationOptions(QChart::NoAnimation);
  setBackgroundRoundness(0);
  setLocalizeNumbers(true);
  setLocale(Czech());
  legend()->setAlignment(Qt::AlignBottom);
  legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);

  time_axis_ = new QCategoryAxis;
  time_axis_->setTitleText(QStringLiteral("čas od spuštění"));
  time_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  addAxis(time_axis_, Qt::AlignBottom);

  left_axis_ = new QValueAxis;
  addAxis(left_axis_, Qt::AlignLeft);
  if (kind == TrendKind::kPumps) {
    left_axis_->setTitleText(QStringLiteral("[%]"));
    SetPercentScale(*left_axis_);
    // Lines that meet at 0 and 100 lie on one another: the wide ones first, the narrow on top.
    bands_[kFlow] = AddBand(kOrange, left_axis_);
    bands_[kPump1] = AddBand(kBlue, left_axis_);
    styles_[kFlow] = {kOrange, 8, Qt::SolidLine};
    styles_[kPump2] = {kBluishGreen, 5, Qt::SolidLine};
    styles_[kPump1] = {kBlue, 2.5, Qt::SolidLine};
    styles_[kPump3] = {kReddishPurple, 1.5, Qt::DashLine};
    styles_[kValveThird] = {kBlack, 2, Qt::DotLine};
    lines_[kFlow] = AddLine(QStringLiteral("průtok"), styles_[kFlow], left_axis_);
    lines_[kPump2] = AddLine(QStringLiteral("čerpadlo 2 – zapnuto"), styles_[kPump2], left_axis_);
    lines_[kPump1] = AddLine(QStringLiteral("čerpadlo 1 – otáčky"), styles_[kPump1], left_axis_);
    lines_[kPump3] = AddLine(QStringLiteral("čerpadlo 3 – zapnuto"), styles_[kPump3], left_axis_);
    lines_[kValveThird] =
        AddLine(QStringLiteral("ventily celkem / 3"), styles_[kValveThird], left_axis_);
  } else {
    const int b = Branch(kind);
    left_axis_->setTitleText(QStringLiteral("teplota [°C]"));
    // Ticks at round steps; the step follows the temperature (ShowTemperatureRange).
    left_axis_->setTickType(QValueAxis::TicksDynamic);
    // The % axis' ticks on the °C axis' grid lines: both have seven steps, and its labels stop
    // at 0 and 100.
    right_axis_ = new QCategoryAxis;
    right_axis_->setTitleText(QStringLiteral("otevření ventilu [%]"));
    right_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    right_axis_->setStartValue(kBranchPercentLow);
    for (int p = 0; p <= 100; p += 20) right_axis_->append(QString::number(p), p);
    right_axis_->append(QStringLiteral(" "), kBranchPercentHigh);
    right_axis_->setRange(kBranchPercentLow, kBranchPercentHigh);
    right_axis_->setGridLineVisible(false);
    addAxis(right_axis_, Qt::AlignRight);

    bands_[kTemperature1 + b] = AddBand(kVermillion, left_axis_);
    bands_[kOpening1 + b] = AddBand(kBlue, right_axis_);
    styles_[kOpening1 + b] = {kBlue, 1.5, Qt::SolidLine};
    styles_[kTemperature1 + b] = {kVermillion, 2.5, Qt::SolidLine};
    styles_[kTarget1 + b] = {kBlack, 1.5, Qt::DashLine};
    lines_[kOpening1 + b] =
        AddLine(QStringLiteral("otevření ventilu"), styles_[kOpening1 + b], right_axis_);
    lines_[kTemperature1 + b] =
        AddLine(QStringLiteral("teplota"), styles_[kTemperature1 + b], left_axis_);
    seen_ = AddLine(QStringLiteral("viděná teplota"), {kSkyBlue, 1.5, Qt::DashDotLine}, left_axis_);
    // Over the temperature, which it follows when the plant is steady.
    target_pieces_.push_back(
        AddLine(QStringLiteral("zadaná teplota"), styles_[kTarget1 + b], left_axis_));

    failures_ = new QScatterSeries;
    failures_->setName(QStringLiteral("hlášení chyby"));
    failures_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    failures_->setColor(kReddishPurple);
    failures_->setBorderColor(kBlack);
    addSeries(failures_);
    failures_->attachAxis(time_axis_);
    failures_->attachAxis(right_axis_);
  }
  // Over every line: the dots that stand for lines of a single point. Without an entry.
  auto dots = [this](QValueAxis* axis) {
    auto* series = new QScatterSeries;
    series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    series->setPen(Qt::NoPen);
    addSeries(series);
    series->attachAxis(time_axis_);
    series->attachAxis(axis);
    for (QLegendMarker* marker : legend()->markers(series)) marker->setVisible(false);
    return series;
  };
  dots_ = dots(left_axis_);
  if (right_axis_ != nullptr) dots_right_ = dots(right_axis_);
  for (std::size_t entry : Entries()) {
    QAbstractSeries* series = SeriesOf(entry);
    for (QLegendMarker* marker : legend()->markers(series)) {
      connect(marker, &QLegendMarker::clicked, this,
              [this, entry] { SetShown(entry, !IsShown(entry)); });
    }
  }

  marks_item_ = new ChartMarks(ChartMarks::Layer::kShapes, this);
  names_item_ = new ChartMarks(ChartMarks::Layer::kNames, this);
  cursor_ = new ChartCursor(this);
  connect(this, &QChart::plotAreaChanged, this, [this] {
    ShowMarks();
    UpdateCursor();
  });
  ApplyScale();
  for (std::size_t entry : Entries()) ListEntry(entry);
}

TrendChart::~TrendChart() = default;

void TrendChart::resizeEvent(QGraphicsSceneResizeEvent* event) {
  QChart::resizeEvent(event);
  FitLegend();
}

// Beside the plot only where that leaves the plot most of the width.
void TrendChart::FitLegend() {
  const QFontMetricsF fm(legend()->font());
  double across = 0;
  double widest = 0;
  for (QLegendMarker* marker : legend()->markers()) {
    if (!marker->isVisible()) continue;
    // The marker, its label and the room between entries.
    const double entry = fm.horizontalAdvance(marker->label()) + 3 * fm.height();
    across += entry;
    widest = std::max(widest, entry);
  }
  const double width = size().width();
  const Qt::Alignment wanted =
      across > width * 0.9 && widest < width * 0.35 ? Qt::AlignRight : Qt::AlignBottom;
  if (legend()->alignment() != wanted) legend()->setAlignment(wanted);
}

QLineSeries* TrendChart::AddLine(const QString& name, const Style& style, QValueAxis* axis) {
  auto* line = new QLineSeries;
  line->setName(name);
  StyleLine(line, style);
  addSeries(line);
  line->attachAxis(time_axis_);
  line->attachAxis(axis);
  return line;
}

QAreaSeries* TrendChart::AddBand(const QColor& color, QValueAxis* axis) {
  // Its edges are its own: an area series does not own them.
  auto* band = new QAreaSeries;
  band->setUpperSeries(new QLineSeries(band));
  band->setLowerSeries(new QLineSeries(band));
  QColor fill = color;
  fill.setAlpha(kBandAlpha);
  band->setBrush(fill);
  band->setPen(Qt::NoPen);
  addSeries(band);
  band->attachAxis(time_axis_);
  band->attachAxis(axis);
  return band;
}

void TrendChart::StyleLine(QLineSeries* line, const Style& style) const {
  QPen pen(style.color, style.width * scale_, style.style);
  pen.setCapStyle(Qt::FlatCap);
  line->setPen(pen);
  line->setMarkerSize(3 * style.width * scale_);
}

std::vector<std::size_t> TrendChart::Entries() const {
  if (kind_ == TrendKind::kPumps) return {kFlow, kPump2, kPump1, kPump3, kValveThird};
  const std::size_t b = static_cast<std::size_t>(Branch(kind_));
  return {kOpening1 + b, kTemperature1 + b, kSeenEntry, kTarget1 + b, kFailed1 + b};
}

QLineSeries* TrendChart::Line(TrendValue value) const {
  return lines_[value];
}

QAreaSeries* TrendChart::Band(TrendValue value) const {
  return bands_[value];
}

std::vector<QLineSeries*> TrendChart::TargetPieces() const {
  return target_pieces_;
}

std::size_t TrendChart::PlotColumns() const {
  return static_cast<std::size_t>(std::max(1.0, std::floor(plotArea().width())));
}

void TrendChart::SetScale(double scale) {
  scale_ = std::max(0.1, scale);
  ApplyScale();
}

void TrendChart::ApplyScale() {
  const double s = scale_;
  const QFont base = font();
  setTitleFont(Sized(base, kTitlePixels * s, true));
  legend()->setFont(Sized(base, kLabelPixels * s));
  for (QAbstractAxis* axis : axes()) {
    axis->setLabelsFont(Sized(base, kLabelPixels * s));
    axis->setTitleFont(Sized(base, kLabelPixels * s));
    QPen grid = axis->gridLinePen();
    grid.setWidthF(s);
    axis->setGridLinePen(grid);
    QPen line = axis->linePen();
    line.setWidthF(s);
    axis->setLinePen(line);
  }
  setMargins(QMargins(4, 4, 16, 4) * s);  // room for the last time label
  for (std::size_t v = 0; v < kTrendValueCount; ++v) {
    if (lines_[v] != nullptr) StyleLine(lines_[v], styles_[v]);
  }
  if (kind_ != TrendKind::kPumps) {
    const std::size_t b = static_cast<std::size_t>(Branch(kind_));
    for (QLineSeries* piece : target_pieces_) StyleLine(piece, styles_[kTarget1 + b]);
    StyleLine(seen_, {kSkyBlue, 1.5, Qt::DashDotLine});
    failures_->setMarkerSize(kMarkerSize * s);
    failures_->setPen(QPen(kBlack, 0.75 * s));
  }
  for (OverlayRun& run : overlay_) {
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      if (run.lines[v] != nullptr) StyleLine(run.lines[v], run.styles[v]);
    }
    const std::size_t target = kTarget1 + static_cast<std::size_t>(Branch(kind_));
    for (QLineSeries* piece : run.target_pieces) StyleLine(piece, run.styles[target]);
    if (run.failures != nullptr) {
      run.failures->setMarkerSize(kMarkerSize * s);
      run.failures->setPen(QPen(kBlack, 0.75 * s));
    }
  }
  for (const auto& [line, style] : value_entries_) StyleLine(line, style);
  if (failure_entry_ != nullptr) failure_entry_->setMarkerSize(kMarkerSize * s);
  for (const auto& markers : run_markers_) {
    for (QScatterSeries* series : markers) {
      if (series == nullptr) continue;
      series->setMarkerSize(kRunMarkerSize * s);
      series->setPen(QPen(Qt::white, s));
    }
  }
  for (std::size_t entry : Entries()) LookOfEntry(entry);
  time_axis_shows_ = {};
}

void TrendChart::SetStart(std::optional<std::int64_t> start_epoch_ms) {
  start_epoch_ms_ = start_epoch_ms;
  if (!start_epoch_ms_) SetTimeMode(TimeMode::kSinceStart);
}

void TrendChart::SetTimeMode(TimeMode mode) {
  if (mode == TimeMode::kClock && !start_epoch_ms_) mode = TimeMode::kSinceStart;
  if (mode == mode_) return;
  mode_ = mode;
  time_axis_->setTitleText(mode_ == TimeMode::kClock ? QStringLiteral("čas")
                                                     : QStringLiteral("čas od spuštění"));
  time_axis_shows_ = {};
  if (!columns_.columns.empty()) {
    ShowTimeAxis();
    UpdateCursor();
  }
}

void TrendChart::SetTemperatureScale(TemperatureScale scale, double low, double high) {
  scaling_ = scale;
  // A held scale may go on from a range it had reached.
  holding_ = scale == TemperatureScale::kHolding && low < high;
  if (scale == TemperatureScale::kFixed || holding_) {
    scale_range_ = {std::min(low, high), std::max(low, high)};
  }
  if (kind_ != TrendKind::kPumps && !columns_.columns.empty()) {
    ShowTemperatureRange();
    for (std::size_t v = 0; v < kTrendValueCount; ++v) ShowLine(v);
    ShowMarks();
    UpdateCursor();
  }
}

// Seconds of plant time, or from the span's start where the span is so short for its place on the
// clock that a double would not tell its columns apart (a file's rows near 2^64 ms; a window's
// spans of minutes and more never are).
void TrendChart::SetOrigin(const TrendColumns& columns) {
  const std::uint64_t span = std::max<std::uint64_t>(columns.to_ms - columns.from_ms, 1);
  origin_ms_ = columns.to_ms / span <= (std::uint64_t{1} << 30) ? 0 : columns.from_ms;
}

double TrendChart::X(std::uint64_t t_ms) const {
  return t_ms >= origin_ms_ ? static_cast<double>(t_ms - origin_ms_) / 1000.0
                            : -static_cast<double>(origin_ms_ - t_ms) / 1000.0;
}

double TrendChart::ColumnX(const TrendColumns& columns, std::size_t c) const {
  // As TrendColumns::CenterMs, from the origin.
  const double width = static_cast<double>(columns.to_ms - columns.from_ms) /
                       static_cast<double>(columns.columns.size());
  return (static_cast<double>(columns.from_ms - origin_ms_) +
          (static_cast<double>(c) + 0.5) * width) /
         1000.0;
}

double TrendChart::XOf(std::uint64_t t_ms) const {
  const QRectF plot = plotArea();
  const double min = time_axis_->min();
  const double max = time_axis_->max();
  if (max <= min) return plot.left();
  return plot.left() + (X(t_ms) - min) / (max - min) * plot.width();
}

double TrendChart::TimeAt(double x) const {
  const QRectF plot = plotArea();
  const double min = time_axis_->min();
  const double max = time_axis_->max();
  const double at = plot.width() > 0 ? (x - plot.left()) / plot.width() : 0;
  return static_cast<double>(origin_ms_) + (min + at * (max - min)) * 1000.0;
}

void TrendChart::Dotted(const QList<QPointF>& points, const Style& style, bool right, bool shown) {
  if (points.size() != 1 || !shown) return;
  dots_shown_.push_back({points.front(), style.color, 3 * std::max<qreal>(style.width, 2) * scale_,
                         right && dots_right_ != nullptr});
}

void TrendChart::ShowDots() {
  for (bool right : {false, true}) {
    QScatterSeries* dots = right ? dots_right_ : dots_;
    if (dots == nullptr) continue;
    QList<QPointF> points;
    for (const Dot& dot : dots_shown_) {
      if (dot.right == right) points.append(dot.at);
    }
    std::size_t& before = dots_before_[right ? 1 : 0];
    if (points.isEmpty() && before == 0) continue;
    before = static_cast<std::size_t>(points.size());
    dots->clearPointsConfiguration();
    dots->replace(points);
    int i = 0;
    for (const Dot& dot : dots_shown_) {
      if (dot.right != right) continue;
      dots->setPointConfiguration(i++, {{QXYSeries::PointConfiguration::Color, dot.color},
                                        {QXYSeries::PointConfiguration::Size, dot.size}});
    }
  }
}

void TrendChart::Show(TrendColumns columns) {
  columns_ = std::move(columns);
  Draw();
}

void TrendChart::Draw() {
  dots_shown_.clear();
  SetOrigin(columns_);
  // The axes first: a series lays its points out again on every change of an axis it is on.
  ShowTimeAxis();
  if (kind_ != TrendKind::kPumps) ShowTemperatureRange();
  for (std::size_t v = 0; v < kTrendValueCount; ++v) ShowLine(v);
  for (OverlayRun& run : overlay_) {
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      if (run.lines[v] != nullptr) {
        DrawLine(run.columns, v, run.lines[v], run.bands[v], run.styles[v], true);
      }
    }
  }
  if (kind_ != TrendKind::kPumps) {
    const auto target = kTarget1 + static_cast<std::size_t>(Branch(kind_));
    ShowTargets(target);
    ShowFailures();
    for (std::size_t r = 0; r < overlay_.size(); ++r) {
      OverlayRun& run = overlay_[r];
      if (DrawTargets(run.columns, target, run.target_pieces, run.styles[target], true)) {
        for (QLineSeries* piece : run.target_pieces) HideEntries(piece);
      }
      DrawFailures(run.columns, run.failures,
                   kMarkerAt - kRunMarkerStep * static_cast<double>(r + 1));
    }
    ShowSeen();
  }
  if (!overlay_.empty()) DrawRunMarkers();
  ShowDots();
  ShowMarks();
  UpdateCursor();
}

void TrendChart::ShowLine(std::size_t v) {
  if (lines_[v] == nullptr) return;
  DrawLine(columns_, v, lines_[v], bands_[v], styles_[v], IsShown(v));
}

// The line through the columns' last values, entering from the value before the span; the swing
// within the columns as a band behind it, where some column's swing is wide enough to see.
void TrendChart::DrawLine(const TrendColumns& columns, std::size_t v, QLineSeries* line,
                          QAreaSeries* band, const Style& style, bool shown) {
  const std::size_t n = columns.columns.size();
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(n * 2 + 2));
  double previous = columns.before[v];
  if (!std::isnan(previous)) Push(points, X(columns.from_ms), previous);
  const bool step = IsStep(v);
  for (std::size_t c = 0; c < n; ++c) {
    const ColumnValue& value = columns.columns[c].values[v];
    if (std::isnan(value.last)) continue;
    const double x = ColumnX(columns, c);
    if (step && !std::isnan(previous)) Push(points, x, previous);
    Push(points, x, value.last);
    previous = value.last;
  }
  Dotted(points, style, line->attachedAxes().contains(right_axis_), shown);
  Replace(*line, points);

  if (band == nullptr) return;
  const QValueAxis* axis = v >= kOpening1 && v <= kOpening3 && right_axis_ != nullptr
                               ? static_cast<const QValueAxis*>(right_axis_)
                               : left_axis_;
  const double pixels = plotArea().height() / std::max(1e-12, axis->max() - axis->min());
  bool wide = false;
  QList<QPointF> upper;
  QList<QPointF> lower;
  for (std::size_t c = 0; c < n && !wide; ++c) {
    const ColumnValue& value = columns.columns[c].values[v];
    wide = !std::isnan(value.min) && (value.max - value.min) * pixels >= kLeastBandPixels;
  }
  if (wide) {
    upper.reserve(static_cast<qsizetype>(n));
    lower.reserve(static_cast<qsizetype>(n));
    for (std::size_t c = 0; c < n; ++c) {
      const ColumnValue& value = columns.columns[c].values[v];
      if (std::isnan(value.min)) continue;
      const double x = ColumnX(columns, c);
      upper.append(QPointF(x, value.max));
      lower.append(QPointF(x, value.min));
    }
  }
  Replace(*band->upperSeries(), upper);
  Replace(*band->lowerSeries(), lower);
}

void TrendChart::ShowFailures() {
  DrawFailures(columns_, failures_, kMarkerAt);
}

// A marker at a failed column, but none within half a marker of the one before: every failed
// column still lies under one, and a span of failures makes one item every few pixels, not one a
// pixel (each is an item of the scene and a few hundred bytes of SVG).
void TrendChart::DrawFailures(const TrendColumns& columns, QScatterSeries* failures, double at) {
  const std::size_t b = static_cast<std::size_t>(Branch(kind_));
  const std::size_t n = columns.columns.size();
  const double pixels_per_column = std::max(1.0, plotArea().width() / static_cast<double>(n));
  QList<QPointF> marks;
  std::size_t marked = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (std::isnan(columns.columns[c].values[kFailed1 + b].last)) continue;
    if (!marks.isEmpty() &&
        static_cast<double>(c - marked) * pixels_per_column <= kMarkerSize * scale_ / 2) {
      continue;
    }
    marks.append(QPointF(ColumnX(columns, c), at));
    marked = c;
  }
  Replace(*failures, marks);
}

void TrendChart::ShowTargets(std::size_t value) {
  if (DrawTargets(columns_, value, target_pieces_, styles_[value], IsShown(value))) {
    ListEntry(value);
  }
}

// The target as a step line, broken where the sampled columns hold no number. Where it would
// break into more than kMostTargetPieces pieces, the narrowest breaks are bridged, the line
// running on at the value before them: a target that flickers at the scale of pixels draws as
// one line, not as thousands of series.
bool TrendChart::DrawTargets(const TrendColumns& columns, std::size_t value,
                             std::vector<QLineSeries*>& target_pieces, const Style& style,
                             bool shown) {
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
  const bool more = target_pieces.size() < pieces.size();
  while (target_pieces.size() < pieces.size()) {
    target_pieces.push_back(AddLine(target_pieces.front()->name(), style, left_axis_));
  }
  for (std::size_t i = 0; i < target_pieces.size(); ++i) {
    const QList<QPointF> points = i < pieces.size() ? pieces[i] : QList<QPointF>();
    Dotted(points, style, false, shown);
    Replace(*target_pieces[i], points);
  }
  return more;
}

// The seen temperature of the branch: per column its last value, as the other lines.
void TrendChart::ShowSeen() {
  const std::size_t b = static_cast<std::size_t>(Branch(kind_));
  const std::vector<SeenTemperature>& seen = marks_.seen[b];
  const TrendColumns& columns = columns_;
  QList<QPointF> points;
  if (!seen.empty() && !columns.columns.empty()) {
    const unsigned __int128 n = columns.columns.size();
    const unsigned __int128 span = columns.to_ms - columns.from_ms;
    std::vector<double> last(columns.columns.size(), kNoValue);
    double before = kNoValue;
    for (const SeenTemperature& s : seen) {
      if (s.t_ms < columns.from_ms) {
        before = s.celsius;
      } else if (s.t_ms <= columns.to_ms) {
        last[static_cast<std::size_t>(std::min(n - 1, (s.t_ms - columns.from_ms) * n / span))] =
            s.celsius;
      }
    }
    if (!std::isnan(before)) Push(points, X(columns.from_ms), before);
    for (std::size_t c = 0; c < last.size(); ++c) {
      if (!std::isnan(last[c])) Push(points, ColumnX(columns, c), last[c]);
    }
  }
  Dotted(points, {kSkyBlue, 1.5, Qt::DashDotLine}, false, IsShown(kSeenEntry));
  Replace(*seen_, points);
  if (seen_listed_ != !seen.empty()) {
    seen_listed_ = !seen.empty();
    ListEntry(kSeenEntry);
  }
}

void TrendChart::SetMarks(TrendMarks marks) {
  marks_ = std::move(marks);
  if (!columns_.columns.empty()) {
    if (kind_ != TrendKind::kPumps) ShowSeen();
    ShowMarks();
  }
}

// The spans and moments of the marks within the shown span that are the whole plant's or this
// branch's.
void TrendChart::ShowMarks() {
  MarkShapes shapes;
  shapes.plot = plotArea();
  shapes.scale = scale_;
  shapes.font = Sized(font(), kLabelPixels * scale_);
  if (!columns_.columns.empty()) {
    const int b = kind_ == TrendKind::kPumps ? kWholePlant : Branch(kind_);
    auto ours = [b](int branch) { return branch == kWholePlant || branch == b; };
    for (const TrendSpanMark& span : marks_.spans) {
      if (!ours(span.branch) || span.to_ms < columns_.from_ms || span.from_ms > columns_.to_ms) {
        continue;
      }
      QColor color = span.kind == TrendSpanKind::kFault ? kYellow : kBluishGreen;
      color.setAlpha(span.kind == TrendSpanKind::kFault ? 110 : 56);
      const double left = XOf(std::max(span.from_ms, columns_.from_ms));
      const double right = XOf(std::min(span.to_ms, columns_.to_ms));
      shapes.bands.push_back(
          {left, std::max(right, left + scale_), color, QString::fromStdString(span.label)});
    }
    for (const TrendInstantMark& instant : marks_.instants) {
      if (!ours(instant.branch) || instant.t_ms < columns_.from_ms ||
          instant.t_ms > columns_.to_ms) {
        continue;
      }
      shapes.lines.push_back({XOf(instant.t_ms), kOrange, QString::fromStdString(instant.label)});
    }
  }
  marks_item_->Set(shapes);
  names_item_->Set(shapes);
}

void TrendChart::ShowRuns(std::vector<Run> runs) {
  if (runs.empty()) return;
  if (runs.size() > 1 && overlay_.empty()) BeginOverlay(runs);
  columns_ = std::move(runs.front().columns);
  for (std::size_t r = 0; r < overlay_.size(); ++r) {
    OverlayRun& run = overlay_[r];
    if (r + 1 < runs.size()) {
      run.columns = std::move(runs[r + 1].columns);
    } else {
      run.columns = TrendColumns{columns_.from_ms, columns_.to_ms, {}, {}};
      run.columns.before.fill(kNoValue);
    }
  }
  Draw();
}

void TrendChart::HideEntries(QAbstractSeries* series) {
  if (series == nullptr) return;
  for (QLegendMarker* marker : legend()->markers(series)) marker->setVisible(false);
}

// The first run's series take its colour and the values' line styles, and leave the legend to
// one entry a value, in black, and one a run, its markers under its label. The further runs'
// series come after, each run's over the run before.
void TrendChart::BeginOverlay(const std::vector<Run>& runs) {
  const bool branch = kind_ != TrendKind::kPumps;
  const std::size_t b = branch ? static_cast<std::size_t>(Branch(kind_)) : 0;
  const std::size_t target = kTarget1 + b;
  auto style_of = [](std::size_t value, std::size_t r) {
    const auto [width, pen] = RunLineStyle(value);
    return Style{RunColour(r), width, pen};
  };
  // The values in the order of the legend.
  std::vector<std::size_t> values;
  for (std::size_t entry : Entries()) {
    if (entry < kTrendValueCount && (lines_[entry] != nullptr || entry == target)) {
      values.push_back(entry);
    }
  }
  auto band_colour = [](const QColor& colour) {
    QColor fill = colour;
    fill.setAlpha(kBandAlpha);
    return fill;
  };

  for (std::size_t v : values) {
    styles_[v] = style_of(v, 0);
    if (lines_[v] != nullptr) StyleLine(lines_[v], styles_[v]);
    if (bands_[v] != nullptr) bands_[v]->setBrush(band_colour(styles_[v].color));
  }
  for (QLineSeries* piece : target_pieces_) StyleLine(piece, styles_[target]);
  if (failures_ != nullptr) failures_->setColor(RunColour(0));
  overlay_.resize(runs.size() - 1);
  std::vector<QAbstractSeries*> legend_order;  // the entries the legend shows

  for (std::size_t v : values) {
    const Style entry{kBlack, styles_[v].width, styles_[v].style};
    const QString name = v == target ? QStringLiteral("zadaná teplota") : lines_[v]->name();
    value_entries_.emplace_back(AddLine(name, entry, left_axis_), entry);
    legend_order.push_back(value_entries_.back().first);
  }
  if (branch) {
    failure_entry_ = new QScatterSeries;
    failure_entry_->setName(failures_->name());
    failure_entry_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    failure_entry_->setColor(kBlack);
    failure_entry_->setBorderColor(kBlack);
    failure_entry_->setMarkerSize(kMarkerSize * scale_);
    addSeries(failure_entry_);
    failure_entry_->attachAxis(time_axis_);
    failure_entry_->attachAxis(right_axis_);
    legend_order.push_back(failure_entry_);
  }

  for (std::size_t r = 1; r < runs.size(); ++r) {
    OverlayRun& run = overlay_[r - 1];
    run.label = runs[r].label;
    for (std::size_t v : values) run.styles[v] = style_of(v, r);
    for (std::size_t v : values) {
      if (bands_[v] == nullptr) continue;
      QValueAxis* axis = v >= kOpening1 && v <= kOpening3 ? right_axis_ : left_axis_;
      run.bands[v] = AddBand(run.styles[v].color, axis);
    }
    for (std::size_t v : values) {
      if (lines_[v] == nullptr) continue;
      QValueAxis* axis = lines_[v]->attachedAxes().contains(right_axis_) ? right_axis_ : left_axis_;
      run.lines[v] =
          AddLine(lines_[v]->name() + QStringLiteral(" – ") + run.label, run.styles[v], axis);
    }
    if (branch) {
      run.target_pieces.push_back(
          AddLine(QStringLiteral("zadaná teplota – ") + run.label, run.styles[target], left_axis_));
      run.failures = new QScatterSeries;
      run.failures->setName(failures_->name() + QStringLiteral(" – ") + run.label);
      run.failures->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
      run.failures->setColor(RunColour(r));
      run.failures->setBorderColor(kBlack);
      run.failures->setMarkerSize(kMarkerSize * scale_);
      run.failures->setPen(QPen(kBlack, 0.75 * scale_));
      addSeries(run.failures);
      run.failures->attachAxis(time_axis_);
      run.failures->attachAxis(right_axis_);
    }
  }

  // Over every line, each run's markers; those on the °C (or %) axis are its legend entry.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::array<QScatterSeries*, 2> markers{};
    for (bool right : {false, true}) {
      if (right && right_axis_ == nullptr) continue;
      auto* series = new QScatterSeries;
      series->setName(runs[r].label);
      series->setMarkerShape(RunShape(r));
      series->setColor(RunColour(r));
      series->setBorderColor(Qt::white);
      series->setMarkerSize(kRunMarkerSize * scale_);
      series->setPen(QPen(Qt::white, scale_));
      addSeries(series);
      series->attachAxis(time_axis_);
      series->attachAxis(right ? static_cast<QValueAxis*>(right_axis_) : left_axis_);
      if (right) {
        HideEntries(series);
      } else {
        legend_order.push_back(series);
      }
      markers[right ? 1 : 0] = series;
    }
    run_markers_.push_back(markers);
  }

  // The legend names each value and each run once: not the lines of each run. (Each is set
  // outright, as in ListEntry.)
  for (QAbstractSeries* series : legend_order) {
    for (QLegendMarker* marker : legend()->markers(series)) marker->setVisible(true);
  }
  for (std::size_t entry : Entries()) ListEntry(entry);
  for (const OverlayRun& run : overlay_) {
    for (std::size_t v = 0; v < kTrendValueCount; ++v) {
      HideEntries(run.lines[v]);
      HideEntries(run.bands[v]);
    }
    for (QLineSeries* piece : run.target_pieces) HideEntries(piece);
    HideEntries(run.failures);
  }
  FitLegend();
}

// Along every line of each run, its markers a few columns apart, each run's between the run
// before's, so that a run's line reads as its own where the colours alone would not tell.
void TrendChart::DrawRunMarkers() {
  const std::size_t runs = RunCount();
  const bool branch = kind_ != TrendKind::kPumps;
  const std::size_t b = branch ? static_cast<std::size_t>(Branch(kind_)) : 0;
  std::vector<std::size_t> values;
  for (std::size_t v = 0; v < kTrendValueCount; ++v) {
    if (lines_[v] != nullptr || (branch && v == kTarget1 + b)) values.push_back(v);
  }
  for (std::size_t r = 0; r < runs; ++r) {
    const TrendColumns& columns = r == 0 ? columns_ : overlay_[r - 1].columns;
    const std::size_t n = columns.columns.size();
    QList<QPointF> left;
    QList<QPointF> right;
    if (n != 0) {
      const double per_column = std::max(1e-9, plotArea().width() / static_cast<double>(n));
      const auto every = static_cast<std::size_t>(
          std::max(1.0, std::round(kRunMarkerEvery * scale_ / per_column)));
      for (std::size_t c = every / 2 + every * r / runs; c < n; c += every) {
        for (std::size_t v : values) {
          const double y = columns.columns[c].values[v].last;
          if (std::isnan(y)) continue;
          const bool on_right = v >= kOpening1 && v <= kOpening3 && right_axis_ != nullptr;
          (on_right ? right : left).append(QPointF(ColumnX(columns, c), y));
        }
      }
    }
    Replace(*run_markers_[r][0], left);
    if (run_markers_[r][1] != nullptr) Replace(*run_markers_[r][1], right);
  }
}

QLineSeries* TrendChart::RunLine(std::size_t run, TrendValue value) const {
  if (run == 0) return lines_[value];
  return run <= overlay_.size() ? overlay_[run - 1].lines[value] : nullptr;
}

std::vector<QLineSeries*> TrendChart::RunTargetPieces(std::size_t run) const {
  if (run == 0) return target_pieces_;
  return run <= overlay_.size() ? overlay_[run - 1].target_pieces : std::vector<QLineSeries*>();
}

QScatterSeries* TrendChart::RunFailures(std::size_t run) const {
  if (run == 0) return failures_;
  return run <= overlay_.size() ? overlay_[run - 1].failures : nullptr;
}

QScatterSeries* TrendChart::RunMarkers(std::size_t run, bool right_axis) const {
  if (run >= run_markers_.size()) return nullptr;
  return run_markers_[run][right_axis ? 1 : 0];
}

const MarkShapes& TrendChart::MarkedShapes() const {
  return marks_item_->Shapes();
}

void TrendChart::ShowTimeAxis() {
  const TrendColumns& columns = columns_;
  const auto most =
      static_cast<std::size_t>(std::max(2.0, plotArea().width() / (kPixelsPerTick * scale_)));
  // Its labels are laid out anew on every change: only when the span, the room or the mode
  // changed.
  const std::array<std::uint64_t, 4> shown{columns.from_ms, columns.to_ms, most,
                                           static_cast<std::uint64_t>(mode_) + 1};
  if (shown == time_axis_shows_) return;
  time_axis_shows_ = shown;
  for (const QString& label : time_axis_->categoriesLabels()) time_axis_->remove(label);
  const double from = X(columns.from_ms);
  const double to = X(columns.to_ms);
  time_axis_->setStartValue(from);
  auto ticks_of = [&](std::size_t count) {
    return mode_ == TimeMode::kClock
               ? ClockTicks(columns.from_ms, columns.to_ms, count, *start_epoch_ms_)
               : TimeTicks(columns.from_ms, columns.to_ms, count);
  };
  std::vector<TimeTick> ticks = ticks_of(most);
  // Labels wider than the room of one (days by the billion) get fewer ticks, not cut short.
  const QFontMetricsF metrics(time_axis_->labelsFont());
  double widest = 0;
  for (const TimeTick& tick : ticks) {
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
  }
  if (widest > kPixelsPerTick * scale_) {
    const double fewer = plotArea().width() / (widest + kPixelsPerTick * scale_ / 8);
    ticks = ticks_of(static_cast<std::size_t>(std::max(1.0, fewer)));
  }
  for (const TimeTick& tick : ticks) {
    // A category's label is its key: a clock that goes back an hour names two ticks alike.
    QString label = QString::fromStdString(tick.label);
    while (time_axis_->categoriesLabels().contains(label)) label += QChar(0x200B);
    time_axis_->append(label, X(tick.t_ms));
  }
  time_axis_->setRange(from, to);
}

// The °C axis: what the scale asks for, in seven round steps.
void TrendChart::ShowTemperatureRange() {
  const int b = Branch(kind_);
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  auto take = [&](std::size_t value, const std::array<double, 2>& limits) {
    auto take_of = [&](const TrendColumns& columns) {
      for (const TrendColumns::Column& column : columns.columns) {
        for (double v : {column.values[value].min, column.values[value].max}) {
          if (std::isfinite(v) && v >= limits[0] && v <= limits[1]) {
            low = std::min(low, v);
            high = std::max(high, v);
          }
        }
      }
    };
    take_of(columns_);
    for (const OverlayRun& run : overlay_) take_of(run.columns);
  };
  double lo = 0;
  double hi = 0;
  if (scaling_ == TemperatureScale::kFixed) {
    lo = scale_range_[0];
    hi = std::max(scale_range_[1], lo + 0.1);
  } else {
    // The temperature, and the target where it lies near enough to be of use; never less than
    // two degrees.
    constexpr double kAll = std::numeric_limits<double>::max();
    take(kTemperature1 + static_cast<std::size_t>(b), {-kAll, kAll});
    if (!std::isfinite(low)) {
      low = 19;
      high = 21;
    }
    take(kTarget1 + static_cast<std::size_t>(b), {low - 50, high + 50});
    const double middle = (low + high) / 2;
    const double half = std::max(1.0, (high - low) / 2 * 1.08);
    lo = middle - half;
    hi = middle + half;
    if (scaling_ == TemperatureScale::kHolding) {
      if (holding_) {
        lo = std::min(lo, scale_range_[0]);
        hi = std::max(hi, scale_range_[1]);
      }
      scale_range_ = {lo, hi};
      holding_ = true;
    }
  }
  // Seven steps of 1, 2, 2.5 or 5 times a power of ten, from a multiple of the step.
  const double rough = (hi - lo) / kTemperatureSteps;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 0;
  double min = 0;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0}) {
    step = m * power;
    min = std::floor(lo / step + 1e-9) * step;
    if (min + kTemperatureSteps * step >= hi - 1e-9 * step) break;
  }
  const double max = min + kTemperatureSteps * step;
  int decimals = 0;
  while (decimals < 3 && std::fabs(step * std::pow(10.0, decimals) -
                                   std::round(step * std::pow(10.0, decimals))) > 1e-6) {
    ++decimals;
  }
  const QString format = QStringLiteral("%.%1f").arg(decimals);
  // Setting the scale, even to the one it has, lays the whole chart out anew and typesets its
  // labels again; a window following the present keeps one scale for minutes.
  if (left_axis_->tickInterval() != step) left_axis_->setTickInterval(step);
  if (left_axis_->tickAnchor() != min) left_axis_->setTickAnchor(min);
  if (left_axis_->labelFormat() != format) left_axis_->setLabelFormat(format);
  if (left_axis_->min() != min || left_axis_->max() != max) left_axis_->setRange(min, max);
}

QAbstractSeries* TrendChart::SeriesOf(std::size_t entry) const {
  if (entry == kSeenEntry) return seen_;
  if (IsTarget(entry)) return target_pieces_.empty() ? nullptr : target_pieces_[0];
  if (IsFailure(entry)) return failures_;
  return entry < lines_.size() ? lines_[entry] : nullptr;
}

bool TrendChart::IsShown(std::size_t entry) const {
  return entry < hidden_.size() && !hidden_[entry];
}

void TrendChart::SetShown(std::size_t entry, bool shown) {
  const std::vector<std::size_t> entries = Entries();
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) return;
  hidden_[entry] = !shown;
  ListEntry(entry);
  UpdateCursor();
}

// What an entry's series show, and its entry in the legend. Qt hides the legend entry of a hidden
// series: the entry stays, struck out, so that a click brings it back. The target's further
// pieces and the bands have none; the seen temperature has one once there is some. (Each is set
// outright: a new series leaves the others' markers hidden for the moment.)
void TrendChart::ListEntry(std::size_t entry) {
  const bool shown = IsShown(entry);
  if (entry == kSeenEntry) {
    seen_->setVisible(shown && seen_listed_);
    for (QLegendMarker* marker : legend()->markers(seen_)) marker->setVisible(seen_listed_);
  } else if (IsTarget(entry)) {
    for (std::size_t i = 0; i < target_pieces_.size(); ++i) {
      target_pieces_[i]->setVisible(shown);
      for (QLegendMarker* marker : legend()->markers(target_pieces_[i])) {
        marker->setVisible(i == 0);
      }
    }
  } else {
    QAbstractSeries* series = SeriesOf(entry);
    series->setVisible(shown);
    for (QLegendMarker* marker : legend()->markers(series)) marker->setVisible(true);
    if (entry < bands_.size() && bands_[entry] != nullptr) {
      bands_[entry]->setVisible(shown);
      for (QLegendMarker* marker : legend()->markers(bands_[entry])) marker->setVisible(false);
    }
  }
  if (!overlay_.empty()) {
    // Over several runs the legend names each value and each run once (BeginOverlay).
    HideEntries(SeriesOf(entry));
    if (IsTarget(entry)) {
      for (QLineSeries* piece : target_pieces_) HideEntries(piece);
    }
  }
  LookOfEntry(entry);
  FitLegend();
}

// A hidden entry's label is struck out and greyed, and its marker faint: the marker draws with
// its series' pen and brush, which are faint too while the series is hidden.
void TrendChart::LookOfEntry(std::size_t entry) {
  QAbstractSeries* series = SeriesOf(entry);
  if (series == nullptr) return;
  const bool shown = IsShown(entry);
  const int alpha = shown ? 255 : 60;
  auto faint = [alpha](QColor color) {
    color.setAlpha(alpha);
    return color;
  };
  std::vector<QXYSeries*> drawn;
  if (IsTarget(entry)) {
    drawn.assign(target_pieces_.begin(), target_pieces_.end());
  } else {
    drawn.push_back(static_cast<QXYSeries*>(series));
  }
  for (QXYSeries* xy : drawn) {
    QPen pen = xy->pen();
    if (pen.color().alpha() != alpha) {
      pen.setColor(faint(pen.color()));
      xy->setPen(pen);
    }
    if (xy == failures_ && failures_->color().alpha() != alpha) {
      failures_->setColor(faint(failures_->color()));
    }
  }
  for (QLegendMarker* marker : legend()->markers(series)) {
    QFont f = legend()->font();
    f.setStrikeOut(!shown);
    if (marker->font() != f) marker->setFont(f);
    const QBrush text = shown ? legend()->labelBrush() : QBrush(kHiddenText);
    if (marker->labelBrush() != text) marker->setLabelBrush(text);
    QPen pen = marker->pen();
    QBrush brush = marker->brush();
    if (pen.color().alpha() != alpha) {
      pen.setColor(faint(pen.color()));
      marker->setPen(pen);
    }
    if (brush.color().alpha() != alpha) {
      brush.setColor(faint(brush.color()));
      marker->setBrush(brush);
    }
  }
}

std::optional<std::size_t> TrendChart::ColumnAt(std::uint64_t t_ms) const {
  const TrendColumns& columns = columns_;
  if (columns.columns.empty() || t_ms < columns.from_ms || t_ms > columns.to_ms) {
    return std::nullopt;
  }
  const unsigned __int128 n = columns.columns.size();
  const unsigned __int128 span = columns.to_ms - columns.from_ms;
  return static_cast<std::size_t>(std::min(n - 1, (t_ms - columns.from_ms) * n / span));
}

void TrendChart::SetCursorAt(double x) {
  if (columns_.columns.empty()) return;
  const double t = std::clamp(TimeAt(x), static_cast<double>(columns_.from_ms),
                              static_cast<double>(columns_.to_ms));
  const std::optional<std::size_t> c = ColumnAt(static_cast<std::uint64_t>(t));
  if (!c) return;
  cursor_ms_ = static_cast<std::uint64_t>(columns_.CenterMs(*c));
  UpdateCursor();
}

void TrendChart::MoveCursor(int columns) {
  const std::size_t n = columns_.columns.size();
  if (n == 0) return;
  std::optional<std::size_t> c = cursor_ms_ ? ColumnAt(*cursor_ms_) : std::nullopt;
  if (!c) {
    // The newest column with values, else the last.
    std::size_t newest = n - 1;
    while (newest > 0 && !columns_.columns[newest].sampled) --newest;
    c = columns_.columns[newest].sampled ? newest : n - 1;
  } else {
    const auto moved = static_cast<std::int64_t>(*c) + columns;
    c = static_cast<std::size_t>(
        std::clamp<std::int64_t>(moved, 0, static_cast<std::int64_t>(n - 1)));
  }
  cursor_ms_ = static_cast<std::uint64_t>(columns_.CenterMs(*c));
  UpdateCursor();
}

void TrendChart::HideCursor() {
  cursor_ms_.reset();
  cursor_->setVisible(false);
}

bool TrendChart::CursorShown() const {
  return cursor_->isVisible();
}

void TrendChart::UpdateCursor() {
  const std::optional<std::size_t> c = cursor_ms_ ? ColumnAt(*cursor_ms_) : std::nullopt;
  if (!c) {
    cursor_->setVisible(false);
    return;
  }
  cursor_->Set(plotArea(), XOf(static_cast<std::uint64_t>(columns_.CenterMs(*c))), CursorText(),
               Sized(font(), kLabelPixels * scale_), scale_);
  cursor_->setVisible(true);
}

// The time of the column and each shown value there: its last, or its lowest and highest where
// it swung; a column without a sample holds the value before it, as the line does.
QString TrendChart::CursorText() const {
  const std::optional<std::size_t> at = cursor_ms_ ? ColumnAt(*cursor_ms_) : std::nullopt;
  if (!at) return {};
  const std::size_t c = *at;
  const TrendColumns& columns = columns_;
  const std::size_t n = columns.columns.size();
  const unsigned __int128 span = columns.to_ms - columns.from_ms;
  const auto begin = static_cast<std::uint64_t>(columns.from_ms + span * c / n);
  const auto end = static_cast<std::uint64_t>(columns.from_ms + span * (c + 1) / n);
  auto moment = [this](std::uint64_t t) {
    if (mode_ == TimeMode::kClock) {
      return QString::fromStdString(ClockText(*start_epoch_ms_ + static_cast<std::int64_t>(t)));
    }
    return QString::fromStdString(TimeLabel(t / 1000 * 1000, 1000));
  };
  QStringList lines;
  const QString since = mode_ == TimeMode::kClock ? QString() : QStringLiteral("od spuštění ");
  if (end - begin >= 2000) {
    lines << since + moment(begin) + QStringLiteral(" – ") + moment(end);
  } else {
    lines << since + moment(static_cast<std::uint64_t>(columns.CenterMs(c)));
  }

  // Past the newest sample the record has nothing yet.
  std::size_t newest = n;
  for (std::size_t k = n; k-- > 0;) {
    if (columns.columns[k].sampled) {
      newest = k;
      break;
    }
  }
  if (newest == n || c > newest) {
    lines << QStringLiteral("zatím bez záznamu");
    return lines.join('\n');
  }
  auto value_at = [&](std::size_t v) -> std::optional<ColumnValue> {
    for (std::size_t k = c + 1; k-- > 0;) {
      const ColumnValue& value = columns.columns[k].values[v];
      if (!std::isnan(value.last)) {
        if (k == c) return value;
        return ColumnValue{value.last, value.last, value.last, value.last};
      }
      if (columns.columns[k].sampled && IsTarget(v)) return std::nullopt;  // not a number
    }
    if (!std::isnan(columns.before[v])) {
      const double b = columns.before[v];
      return ColumnValue{b, b, b, b};
    }
    return std::nullopt;
  };
  // The last value, as the line runs through it; in a column wider than a second or two, with its
  // lowest and highest there.
  const bool wide = end - begin >= 2000;
  auto amount = [&](const ColumnValue& value, int decimals, bool trim, const QString& unit) {
    QString text = Number(value.last, decimals, trim);
    if (!unit.isEmpty()) text += QChar(0x00A0) + unit;
    if (wide && value.min != value.max && !std::isnan(value.min)) {
      text += QStringLiteral(" (") + Number(value.min, decimals, trim) + QStringLiteral("–") +
              Number(value.max, decimals, trim) + QStringLiteral(")");
    }
    return text;
  };
  const QString none = QStringLiteral("—");
  for (std::size_t entry : Entries()) {
    if (!IsShown(entry)) continue;
    if (entry == kSeenEntry) {
      const std::size_t b = static_cast<std::size_t>(Branch(kind_));
      if (marks_.seen[b].empty()) continue;
      double seen = kNoValue;
      for (const SeenTemperature& s : marks_.seen[b]) {
        if (s.t_ms < end) seen = s.celsius;
      }
      lines << QStringLiteral("viděná teplota: ") +
                   (std::isnan(seen)
                        ? none
                        : amount({seen, seen, seen, seen}, 2, false, QStringLiteral("°C")));
      continue;
    }
    if (IsFailure(entry)) {
      if (std::isnan(columns.columns[c].values[entry].last)) continue;
      QString report = report_lookup_ ? report_lookup_(begin, end) : QString();
      lines << QStringLiteral("hlášení chyby: ") +
                   (report.isEmpty() ? QStringLiteral("ano") : report);
      continue;
    }
    const std::optional<ColumnValue> value = value_at(entry);
    QString name;
    QString text;
    if (IsTarget(entry)) {
      name = QStringLiteral("zadaná teplota");
      text = value ? amount(*value, 3, true, QStringLiteral("°C")) : QStringLiteral("není číslo");
    } else if (entry >= kTemperature1 && entry <= kTemperature3) {
      name = QStringLiteral("teplota");
      text = value ? amount(*value, 2, false, QStringLiteral("°C")) : none;
    } else if (entry >= kOpening1 && entry <= kOpening3) {
      name = QStringLiteral("otevření ventilu");
      text = value ? amount(*value, 0, false, QStringLiteral("%")) : none;
    } else if (entry == kPump2 || entry == kPump3) {
      name = entry == kPump2 ? QStringLiteral("čerpadlo 2") : QStringLiteral("čerpadlo 3");
      text = !value                             ? none
             : wide && value->min != value->max ? QStringLiteral("zapnuto i vypnuto")
             : value->last > 0                  ? QStringLiteral("zapnuto")
                                                : QStringLiteral("vypnuto");
    } else {
      name = lines_[entry]->name();
      text = value ? amount(*value, 1, true, QStringLiteral("%")) : none;
    }
    lines << name + QStringLiteral(": ") + text;
  }
  return lines.join('\n');
}

}  // namespace jtx
