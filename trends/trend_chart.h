#pragma once

#include <QChart>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "series/trend_columns.h"
#include "trend_host/trend_kind.h"

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace jtx {

// One trend as a chart, the same in the trend windows and in jtx-topeni-plot. A branch: its
// temperature and target (a step line with gaps while the target is not a number) on a °C axis,
// the valve opening on a % axis, and a marker where a run of its valve controller failed. The
// pumps: pump 1's speed, pumps 2 and 3 on or off, the flow and the valve total / 3, in %.
class TrendChart : public QChart {
  Q_OBJECT

 public:
  explicit TrendChart(TrendKind kind, QGraphicsItem* parent = nullptr);
  ~TrendChart() override;

  TrendKind Kind() const { return kind_; }
  // Shows the columns; each column is drawn as a stroke over its swing. The time axis counts
  // seconds of plant time, or from the span's start for a span of milliseconds near the clock's
  // end (see SetOrigin).
  void Show(const TrendColumns& columns);
  // How many pixel columns the plot area has now (at least 1).
  std::size_t PlotColumns() const;

  // The series by what they show, for checks of what is drawn.
  QLineSeries* Line(TrendValue value) const;
  // The target's pieces between its gaps (branches only).
  std::vector<QLineSeries*> TargetPieces() const;
  QScatterSeries* Failures() const { return failures_; }
  QCategoryAxis* TimeAxis() const { return time_axis_; }
  QValueAxis* LeftAxis() const { return left_axis_; }

 private:
  QLineSeries* AddLine(const QString& name, const QColor& color, qreal width, Qt::PenStyle style,
                       QValueAxis* axis);
  void SetOrigin(const TrendColumns& columns);
  double X(std::uint64_t t_ms) const;
  double ColumnX(const TrendColumns& columns, std::size_t c) const;
  void ShowTargets(const TrendColumns& columns, std::size_t value);
  void ShowTimeAxis(const TrendColumns& columns);
  void ShowTemperatureRange(const TrendColumns& columns);

  TrendKind kind_;
  QCategoryAxis* time_axis_ = nullptr;
  std::uint64_t origin_ms_ = 0;                     // the plant time at x = 0
  std::array<std::uint64_t, 3> time_axis_shows_{};  // from, to, ticks at most
  QValueAxis* left_axis_ = nullptr;
  QValueAxis* right_axis_ = nullptr;
  std::array<QLineSeries*, kTrendValueCount> lines_{};
  std::vector<QLineSeries*> target_pieces_;
  QScatterSeries* failures_ = nullptr;
};

}  // namespace jtx
