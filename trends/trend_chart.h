#pragma once

#include <QChart>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "series/trend_columns.h"
#include "trend_host/trend_kind.h"
#include "trend_host/trend_marks.h"

class QAbstractSeries;
class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace jtx {

class ChartCursor;
class ChartMarks;
struct MarkShapes;

// One trend as a chart, the same in the trend windows and in jtx-topeni-plot. A branch: its
// temperature and target (a step line with gaps while the target is not a number) on a °C axis,
// the valve opening on a % axis whose ticks lie on the °C axis' grid lines, and a marker where a
// run of its valve controller failed. The pumps: pump 1's speed, pumps 2 and 3 on or off, the
// flow and the valve total / 3, in %. Colours from Okabe and Ito's palette for colour-blind
// readers; lines that often lie on one another are drawn wide under narrow, so both show.
class TrendChart : public QChart {
  Q_OBJECT

 public:
  explicit TrendChart(TrendKind kind, QGraphicsItem* parent = nullptr);
  ~TrendChart() override;

  TrendKind Kind() const { return kind_; }
  // Shows the columns: each value as a line through the columns' last values, with the swing
  // within the columns as a translucent band behind the lines where it spans more than a pixel
  // or so. A line of one point shows as a dot. The time axis counts from the start (or shows
  // the clock, SetTimeMode), from the span's start for a span of milliseconds near the clock's
  // end (see SetOrigin).
  void Show(TrendColumns columns);
  const TrendColumns& Shown() const { return columns_; }

  // Several runs over one another, to compare them (jtx-topeni-plot), each over the same span:
  // every series of a run in a colour of its own, with the run's marker shape along its lines; a
  // value in the same line style in every run. The legend names each value once and each run
  // once, by its label. The °C axis holds every run's values; the cursor reads the first run. One
  // run shows as Show shows it; a chart that has shown several runs shows as many from then on.
  struct Run {
    QString label;
    TrendColumns columns;
  };
  void ShowRuns(std::vector<Run> runs);
  std::size_t RunCount() const { return overlay_.size() + 1; }
  // Each run's series, for checks: run 0's are Line(), TargetPieces() and Failures(); its markers
  // on the °C (or %) axis are its legend entry.
  QLineSeries* RunLine(std::size_t run, TrendValue value) const;
  std::vector<QLineSeries*> RunTargetPieces(std::size_t run) const;
  QScatterSeries* RunFailures(std::size_t run) const;
  QScatterSeries* RunMarkers(std::size_t run, bool right_axis = false) const;
  // How many pixel columns the plot area has now (at least 1).
  std::size_t PlotColumns() const;

  // What is marked besides the values (spans, moments, the seen temperature); drawn from the
  // next Show.
  void SetMarks(TrendMarks marks);

  // The size of text, lines and markers, 1 as on the screen; set before the chart is laid out.
  void SetScale(double scale);
  double Scale() const { return scale_; }

  // The time axis: time since the start, or the local clock once the moment of plant time 0 is
  // known.
  enum class TimeMode { kSinceStart, kClock };
  void SetStart(std::optional<std::int64_t> start_epoch_ms);
  void SetTimeMode(TimeMode mode);
  TimeMode Mode() const { return mode_; }
  std::optional<std::int64_t> Start() const { return start_epoch_ms_; }

  // The °C axis of a branch: automatic (what the span holds), the widest range shown since it
  // was chosen (from low..high, where given), or the range low..high the user set. Each is
  // rounded out to seven steps of 1, 2, 2.5 or 5 times a power of ten, so that the % axis' ticks
  // lie on its grid lines.
  enum class TemperatureScale { kAutomatic, kHolding, kFixed };
  void SetTemperatureScale(TemperatureScale scale, double low = 0, double high = 0);
  TemperatureScale Scaling() const { return scaling_; }

  // The entries of the legend, by what they show: a line's TrendValue, kTarget* for the target,
  // kFailed* for the failure markers, kSeenEntry for the seen temperature. A click on an entry
  // hides or shows what it stands for; a hidden one's entry is struck out and greyed.
  static constexpr std::size_t kSeenEntry = kTrendValueCount;
  std::vector<std::size_t> Entries() const;
  void SetShown(std::size_t entry, bool shown);
  bool IsShown(std::size_t entry) const;

  // The cursor: a vertical line at a pixel column with the time and every shown value there, in
  // Czech with units; at a failure marker the report. Drawn as an item of its own, so that moving
  // it redraws only where it was and is.
  void SetCursorAt(double x);    // the chart's own x, from the pointer
  void MoveCursor(int columns);  // the arrow keys; from the newest column when none shows
  void HideCursor();
  bool CursorShown() const;
  QString CursorText() const;
  // The report of a failed run in [from_ms, to_ms), for the cursor; without it, "ano".
  using ReportLookup = std::function<QString(std::uint64_t from_ms, std::uint64_t to_ms)>;
  void SetReportLookup(ReportLookup lookup) { report_lookup_ = std::move(lookup); }

  // The series by what they show, for checks of what is drawn.
  QLineSeries* Line(TrendValue value) const;
  QAreaSeries* Band(TrendValue value) const;
  // The target's pieces between its gaps (branches only).
  std::vector<QLineSeries*> TargetPieces() const;
  QScatterSeries* Failures() const { return failures_; }
  QLineSeries* Seen() const { return seen_; }
  // The dots that stand for lines of a single point, on the °C (or %) axis and on the % axis.
  QScatterSeries* Dots(bool right_axis = false) const { return right_axis ? dots_right_ : dots_; }
  QCategoryAxis* TimeAxis() const { return time_axis_; }
  QValueAxis* LeftAxis() const { return left_axis_; }
  QCategoryAxis* RightAxis() const { return right_axis_; }
  // What the marks draw, for checks.
  const MarkShapes& MarkedShapes() const;
  // Where a plant time lies on the chart's x, and back.
  double XOf(std::uint64_t t_ms) const;
  double TimeAt(double x) const;

 protected:
  void resizeEvent(QGraphicsSceneResizeEvent* event) override;

 private:
  struct Style {
    QColor color;
    qreal width;
    Qt::PenStyle style;
  };
  QLineSeries* AddLine(const QString& name, const Style& style, QValueAxis* axis);
  QAreaSeries* AddBand(const QColor& color, QValueAxis* axis);
  void StyleLine(QLineSeries* line, const Style& style) const;
  void ApplyScale();
  void SetOrigin(const TrendColumns& columns);
  double X(std::uint64_t t_ms) const;
  double ColumnX(const TrendColumns& columns, std::size_t c) const;
  void ShowLine(std::size_t value);
  void ShowTargets(std::size_t value);
  void ShowFailures();
  void ShowSeen();
  void ShowMarks();
  void ShowDots();
  // A line of one point is drawn as a dot of its colour.
  void Dotted(const QList<QPointF>& points, const Style& style, bool right, bool shown);
  QAbstractSeries* SeriesOf(std::size_t entry) const;
  // What Show and ShowRuns draw of the columns they were given.
  void Draw();
  // A value's line and band, a target's pieces (whether more were needed), a branch's failure
  // markers at height `at`: of the chart's own columns or of another run's.
  void DrawLine(const TrendColumns& columns, std::size_t value, QLineSeries* line,
                QAreaSeries* band, const Style& style, bool shown);
  bool DrawTargets(const TrendColumns& columns, std::size_t value,
                   std::vector<QLineSeries*>& pieces, const Style& style, bool shown);
  void DrawFailures(const TrendColumns& columns, QScatterSeries* failures, double at);
  // The overlay's series for `runs` runs, the first run's own restyled.
  void BeginOverlay(const std::vector<Run>& runs);
  void DrawRunMarkers();
  void HideEntries(QAbstractSeries* series);
  void ShowTimeAxis();
  void ShowTemperatureRange();
  void ListEntry(std::size_t entry);
  // The legend below the plot where its entries fit across, else beside it.
  void FitLegend();
  void LookOfEntry(std::size_t entry);
  std::optional<std::size_t> ColumnAt(std::uint64_t t_ms) const;
  void UpdateCursor();

  TrendKind kind_;
  double scale_ = 1;
  TrendColumns columns_;
  TrendMarks marks_;
  QCategoryAxis* time_axis_ = nullptr;
  std::uint64_t origin_ms_ = 0;  // the plant time at x = 0
  std::optional<std::int64_t> start_epoch_ms_;
  TimeMode mode_ = TimeMode::kSinceStart;
  std::array<std::uint64_t, 4> time_axis_shows_{};  // from, to, ticks at most, mode
  QValueAxis* left_axis_ = nullptr;
  QCategoryAxis* right_axis_ = nullptr;
  TemperatureScale scaling_ = TemperatureScale::kAutomatic;
  std::array<double, 2> scale_range_{};  // the fixed range, or the held one
  bool holding_ = false;                 // scale_range_ holds what was shown
  std::array<QLineSeries*, kTrendValueCount> lines_{};
  std::array<Style, kTrendValueCount> styles_{};
  std::array<QAreaSeries*, kTrendValueCount> bands_{};
  std::vector<QLineSeries*> target_pieces_;
  QScatterSeries* failures_ = nullptr;
  QLineSeries* seen_ = nullptr;
  QScatterSeries* dots_ = nullptr;
  QScatterSeries* dots_right_ = nullptr;
  struct Dot {
    QPointF at;
    QColor color;
    qreal size;
    bool right;
  };
  std::vector<Dot> dots_shown_;               // this Show's
  std::array<std::size_t, 2> dots_before_{};  // how many the last Show had on each axis
  bool seen_listed_ = false;                  // in the legend: there is a seen temperature
  std::array<bool, kTrendValueCount + 1> hidden_{};
  ChartMarks* marks_item_ = nullptr;  // bands and lines behind the series
  ChartMarks* names_item_ = nullptr;  // their names above
  ChartCursor* cursor_ = nullptr;
  std::optional<std::uint64_t> cursor_ms_;
  ReportLookup report_lookup_;
  // The runs after the first, when several are shown over one another; the first run's series
  // are the chart's own.
  struct OverlayRun {
    QString label;
    TrendColumns columns;
    std::array<QLineSeries*, kTrendValueCount> lines{};
    std::array<Style, kTrendValueCount> styles{};
    std::array<QAreaSeries*, kTrendValueCount> bands{};
    std::vector<QLineSeries*> target_pieces;
    QScatterSeries* failures = nullptr;
  };
  std::vector<OverlayRun> overlay_;
  // Over several runs: each run's markers on each axis, and the legend's entries of the values.
  std::vector<std::array<QScatterSeries*, 2>> run_markers_;
  std::vector<std::pair<QLineSeries*, Style>> value_entries_;
  QScatterSeries* failure_entry_ = nullptr;
};

}  // namespace jtx
