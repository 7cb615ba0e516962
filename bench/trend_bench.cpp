// The cost of one refresh of an open trend window as the program makes it (the record read into
// the chart's columns, the chart shown anew, and the repaint that follows), following the present
// at 10 min, against one full repaint of the same chart; the same refresh without its repaint, to
// tell the two apart; and the refresh of a window that shows a span in the past. The plant is the
// real one at the default targets on a virtual clock, recorded as the window program records it;
// its runs between two refreshes are not timed. Offscreen platform.
#include <QApplication>
#include <QChartView>
#include <QEvent>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "history/recorder.h"
#include "history/run_recording.h"
#include "plant/plant.h"
#include "ratio_reporter.h"
#include "tasks/plant_tasks.h"
#include "tasks/virtual_clock.h"
#include "trends/trend_window.h"

namespace jtx {
namespace {

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class DropErrors : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr&) override {}
};

// The plant's tasks on a virtual clock, recorded before every run.
struct RecordedPlant {
  RecordedPlant()
      : timers(clock, errors, plant.Objects().periods, PlantTimers::Rules(plant.Objects())),
        recording(recorder, plant.Objects(), [this] { return clock.Now(); }) {
    timers.AddObserver(&recording);
  }
  ~RecordedPlant() { timers.RemoveObserver(&recording); }
  std::uint64_t Present() {
    recording.CatchUp();
    return clock.Now();
  }

  VirtualClock clock;
  DropErrors errors;
  PlainPlant plant;
  PlantTimers timers;
  PlantRecorder recorder;
  RunRecording recording;
};

// Counts the viewport's paint events and the pixels they cover.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& viewport) : viewport_(viewport) {
    viewport_.installEventFilter(this);
  }
  ~PaintCounter() override { viewport_.removeEventFilter(this); }
  long Paints() const { return paints_; }
  double Pixels() const { return pixels_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &viewport_ && event->type() == QEvent::Paint) {
      ++paints_;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
        pixels_ += static_cast<double>(r.width()) * r.height();
      }
    }
    return false;
  }

 private:
  QWidget& viewport_;
  long paints_ = 0;
  double pixels_ = 0;
};

// The window of branch 1 at its first size, half an hour into the run.
struct OpenTrend {
  OpenTrend() {
    plant.clock.RunUntil(30 * 60 * 1000);
    window = std::make_unique<TrendWindow>(TrendKind::kBranch1, plant.recorder,
                                           [this] { return plant.Present(); });
    window->show();
    Settle();
  }
  RecordedPlant plant;
  std::unique_ptr<TrendWindow> window;
};

OpenTrend& TheTrend() {
  static OpenTrend* trend = new OpenTrend;  // lives until exit, as a window of the program does
  return *trend;
}

// The plant runs on until the window is due, untimed.
void RunUntilDue(benchmark::State& state, OpenTrend& trend) {
  state.PauseTiming();
  trend.plant.clock.RunUntil(trend.plant.clock.Now() +
                             static_cast<std::uint64_t>(trend.window->RefreshEveryMs()));
  state.ResumeTiming();
}

// What the program's trend host does at each refresh: the window is refreshed and the loop
// paints what changed. Over many iterations the shown span moves on a tenth at a time, as it does
// in the program, so the rare refresh that moves the time axis is in the mean.
struct Painted {
  double paints = 0;
  double pixels = 0;
};
Painted& RefreshPainted() {
  static Painted painted;
  return painted;
}
void TrendRefresh(benchmark::State& state) {
  OpenTrend& trend = TheTrend();
  PaintCounter paints(*trend.window->View()->viewport());
  for (auto _ : state) {
    RunUntilDue(state, trend);
    trend.window->Refresh();
    Settle();
  }
  const auto n = static_cast<double>(state.iterations());
  RefreshPainted() = {static_cast<double>(paints.Paints()) / n, paints.Pixels() / n};
  state.counters["paints"] = RefreshPainted().paints;
  state.counters["pixels"] = RefreshPainted().pixels;
}
BENCHMARK(TrendRefresh)->Name("trend_refresh");

// The same without the repaint (untimed), to tell the reading and the chart's series apart from
// the drawing.
void TrendRefreshUnpainted(benchmark::State& state) {
  OpenTrend& trend = TheTrend();
  for (auto _ : state) {
    RunUntilDue(state, trend);
    trend.window->Refresh();
    state.PauseTiming();
    Settle();
    state.ResumeTiming();
  }
}
BENCHMARK(TrendRefreshUnpainted)->Name("trend_refresh_without_repaint");

// A window scrolled back by a span, so that the present is past its end: each refresh reads the
// same columns again. (A window of its own, so that the one above keeps following.)
void PastSpanRefresh(benchmark::State& state) {
  static OpenTrend* past = [] {
    auto* trend = new OpenTrend;
    trend->window->Scroll(-static_cast<std::int64_t>(trend->window->ShownSpanMs()));
    Settle();
    return trend;
  }();
  PaintCounter paints(*past->window->View()->viewport());
  for (auto _ : state) {
    RunUntilDue(state, *past);
    past->window->Refresh();
    Settle();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["paints"] = static_cast<double>(paints.Paints()) / n;
  state.counters["pixels"] = paints.Pixels() / n;
}
BENCHMARK(PastSpanRefresh)->Name("trend_refresh_of_a_past_span");

double& ViewportPixels() {
  static double pixels = 0;
  return pixels;
}
void FullRepaint(benchmark::State& state) {
  QWidget& viewport = *TheTrend().window->View()->viewport();
  for (auto _ : state) viewport.repaint();
  ViewportPixels() = static_cast<double>(viewport.width()) * viewport.height();
  state.counters["pixels"] = ViewportPixels();
}
BENCHMARK(FullRepaint)->Name("reference/trend_full_repaint");

}  // namespace
}  // namespace jtx

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  jtx::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"trend_refresh", "reference/trend_full_repaint"},
                        {"trend_refresh_without_repaint", "reference/trend_full_repaint"},
                        {"trend_refresh_of_a_past_span", "reference/trend_full_repaint"}});
  // What a refresh painted: "painted PIXELS OF".
  std::printf("\npainted %.0f %.0f (a refresh's paints %.2f, pixels of the viewport's)\n",
              jtx::RefreshPainted().pixels, jtx::ViewportPixels(), jtx::RefreshPainted().paints);
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
