#pragma once

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "history/recorder.h"
#include "trend_host/trend_view.h"
#include "trends/measures_panel.h"
#include "trends/picture.h"
#include "trends/shown_csv.h"
#include "trends/trend_chart.h"

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;

namespace jtx {

// A window with one trend of the running plant: the chart over a span of 10 min (at first),
// 1 h, 24 h or 30 days that follows the present, a tenth of the span at a time, until the user
// scrolls back (mouse wheel: zoom about the pointer; drag: move). Early in a run a longer span
// shows what there is, growing to its length. A cursor follows the pointer and the arrow keys and
// reads every shown value at its time (Ctrl+C copies it); a click on a legend entry hides or shows
// its series. The time axis shows the clock or the time since the start, the °C axis an automatic,
// a held or a set scale. "Uložit CSV…" writes what the window shows for a Czech spreadsheet or for
// scripts, or every value of the plant as `jtx-topeni-sim --sample --targets` writes them;
// "Uložit obrázek…" a PNG, SVG or PDF picture at the window's size or for print. "Ukazatele"
// opens the measures of the span shown beside the chart. Esc closes it. It never activates
// itself: only opening it by hand does.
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
  explicit TrendWindow(const TrendViewRequest& request);
  ~TrendWindow() override;

  TrendKind Kind() const { return chart_->Kind(); }
  TrendChart* Chart() const { return chart_; }
  QChartView* View() const { return view_; }
  MeasuresPanel* Measures() const { return measures_; }

  // The moment plant time 0 was on the wall clock: the time axis then shows the clock, and the
  // CSV the moment of each row.
  void SetStart(std::optional<std::int64_t> start_epoch_ms);
  // What the chart marks besides the values.
  void SetMarks(TrendMarksSource marks) { marks_ = std::move(marks); }

  // Draws anew from the record, when the window can be seen.
  void Refresh() override;
  // The time two pixel columns of the plot stand for, or a second: the lines move on by no more.
  std::int64_t RefreshEveryMs() const override;
  QVariant State() const override;
  void Restore(const QVariant& state) override;

  // The span chosen, and the one shown: following the present early in a run, the shortest of
  // 10 min, 20 min, 30 min, 1 h, 2 h, 3 h, 6 h, 12 h, 24 h, 2, 5, 10, 20 and 30 days that holds
  // the run so far and a tenth more, up to the span chosen. The shown span ends, following the
  // present, at the first tenth of it that is not past yet.
  std::uint64_t SpanMs() const { return span_ms_; }
  std::uint64_t ShownSpanMs() const;
  std::uint64_t FromMs() const;
  std::uint64_t ToMs() const;
  bool Following() const { return following_; }
  void SetSpan(std::uint64_t ms);
  // Back to the present.
  void Follow();
  // Moves the shown span by `ms` (negative: back) and zooms by `factor` about `anchor_ms`.
  void Scroll(std::int64_t ms);
  void Zoom(double factor, double anchor_ms);
  void SetTimeMode(TrendChart::TimeMode mode);
  void SetTemperatureScale(TrendChart::TemperatureScale scale, double low = 0, double high = 0);

  // A picture's size in pixels, the scale of its text and lines, and its resolution.
  struct PictureSize {
    QSize pixels;
    double scale;
    int dpi;
  };
  // As the chart shows on the screen, twice that, or an A4 page across at 300 dpi.
  PictureSize WindowPicture() const;
  PictureSize DoublePicture() const;
  static PictureSize PrintPicture();

  // What the export buttons write after asking for a file; false with a reason in Czech on
  // failure. kFull is every value of the plant, as the simulator's sampled rows with targets.
  enum class CsvKind { kCzech, kPlain, kFull };
  bool SaveCsv(const QString& path, CsvKind kind, QString* error) const;
  // The format by the name's extension (PNG, SVG or PDF).
  bool SavePicture(const QString& path, const PictureSize& size, QString* error) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AskCsv();
  void AskPicture();
  void SpanChosen(int index);
  void ScaleChosen(int index);
  void Settle(std::uint64_t now);
  double MsPerPixel() const;
  void CopyCursor() const;
  QString ReportWithin(std::uint64_t from_ms, std::uint64_t to_ms) const;
  bool OverLegend(const QPointF& at) const;

  const PlantRecorder& recorder_;
  std::function<std::uint64_t()> present_;
  TrendMarksSource marks_;
  TrendChart* chart_;
  QChartView* view_;
  QComboBox* spans_;
  QPushButton* follow_;
  QComboBox* times_;
  QComboBox* scales_ = nullptr;
  MeasuresPanel* measures_;
  std::uint64_t span_ms_ = kSpans[0];
  std::uint64_t shown_ms_ = kSpans[0];
  std::uint64_t end_ms_ = 0;
  bool following_ = true;
  bool dragging_ = false;
  bool cursor_by_pointer_ = false;
  double drag_x_ = 0;
};

}  // namespace jtx
