#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "history/recorder.h"
#include "trend_host/trend_view.h"
#include "trends/trend_chart.h"

class QChartView;
class QComboBox;
class QPushButton;

namespace jtx {

// A window with one trend of the running plant: the chart over a span of 10 min (at first),
// 1 h, 24 h or 30 days that follows the present, a tenth of the span at a time, until the user
// scrolls back (mouse wheel: zoom about the pointer; drag: move), and the exports of what it shows,
// "Uložit CSV…" (the rows as `jtx-topeni-sim --sample` writes them, with the target columns) and
// "Uložit obrázek…" (PNG or SVG). Esc closes it. It never activates itself: only opening it by hand
// does.
class TrendWindow : public TrendView {
  Q_OBJECT

 public:
  // Following the present, the span moves on by this part of itself at a time.
  static constexpr std::uint64_t kPages = 10;
  // The spans offered, in milliseconds.
  static constexpr std::uint64_t kSpans[] = {10 * 60 * 1000, 60 * 60 * 1000, 24 * 3600 * 1000,
                                             30ull * 24 * 3600 * 1000};

  // `present` gives the plant time now, with the record caught up to it.
  TrendWindow(TrendKind kind, const PlantRecorder& recorder, std::function<std::uint64_t()> present,
              QWidget* parent = nullptr);
  ~TrendWindow() override;

  TrendKind Kind() const { return chart_->Kind(); }
  TrendChart* Chart() const { return chart_; }
  QChartView* View() const { return view_; }

  // Draws anew from the record, when the window can be seen.
  void Refresh() override;
  // The time two pixel columns of the plot stand for, or a second: the lines move on by no more.
  std::int64_t RefreshEveryMs() const override;
  // The span shown and where it ends; following the present, it ends at the first tenth of the
  // span that is not past yet.
  std::uint64_t SpanMs() const { return span_ms_; }
  std::uint64_t FromMs() const;
  std::uint64_t ToMs() const;
  bool Following() const { return following_; }
  void SetSpan(std::uint64_t ms);
  // Back to the present.
  void Follow();
  // Moves the shown span by `ms` (negative: back) and zooms by `factor` about `anchor_ms`.
  void Scroll(std::int64_t ms);
  void Zoom(double factor, double anchor_ms);

  // What the export buttons write after asking for a file; false with a reason on failure.
  bool SaveCsv(const QString& path, QString* error) const;
  bool SavePicture(const QString& path, QString* error) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AskCsv();
  void AskPicture();
  void SpanChosen(int index);
  void Settle(std::uint64_t now);
  double MsPerPixel() const;

  const PlantRecorder& recorder_;
  std::function<std::uint64_t()> present_;
  TrendChart* chart_;
  QChartView* view_;
  QComboBox* spans_;
  QPushButton* follow_;
  std::uint64_t span_ms_ = kSpans[0];
  std::uint64_t end_ms_ = 0;
  bool following_ = true;
  bool dragging_ = false;
  double drag_x_ = 0;
};

}  // namespace jtx
