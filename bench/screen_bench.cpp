// The cost of one run of each of the window's five handlers, including the gauge repaints that a
// changed value makes at once, and of one full repaint of the client area; each against the
// repaint of a bare widget of the same size in the same run. Offscreen platform, virtual clock.
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plant/regional.h"
#include "ratio_reporter.h"
#include "screen/top.h"
#include "tasks/timer.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

class DropErrors : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr&) override {}
};

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The window, shown, with its timers on a clock that never moves: nothing runs but what a
// benchmark calls.
struct Screen {
  Screen() : form(clock, errors, format, 96) {
    form.setWindowState(Qt::WindowNoState);
    form.show();
    Settle();
  }
  VirtualClock clock;
  DropErrors errors;
  FormatSettings format;
  TForm1 form;
};

// Counts the paint events of the client area that reach a box: the repaints a gauge makes at
// once go through it before the write that changed the gauge returns.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget& canvas, const QRect& box) : canvas_(canvas), box_(box) {
    canvas_.installEventFilter(this);
  }
  ~PaintCounter() override { canvas_.removeEventFilter(this); }
  long Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &canvas_ && event->type() == QEvent::Paint &&
        static_cast<QPaintEvent*>(event)->region().intersects(box_)) {
      ++count_;
    }
    return false;
  }

 private:
  QWidget& canvas_;
  QRect box_;
  long count_ = 0;
};

Screen& TheScreen() {
  static Screen* screen = new Screen;  // lives until exit, as the window of the program does
  return *screen;
}

// A top-level window of the client area's size with a bare child of a given size.
struct Bare {
  explicit Bare(QSize window_size, QRect child_box) {
    window.resize(window_size);
    child = new QWidget(&window);
    child->setGeometry(child_box);
    window.show();
    Settle();
  }
  QWidget window;
  QWidget* child = nullptr;
};

struct ValveBranch {
  void (TForm1::*handler)(TTimer&);
  const char* target;
  const char* valve;
  const char* timer;
};
const ValveBranch kBranches[3] = {
    {&TForm1::Timer1Timer, "MaskEdit1", "Gauge1", "Timer1"},
    {&TForm1::Timer2Timer, "MaskEdit2", "Gauge2", "Timer2"},
    {&TForm1::Timer3Timer, "MaskEdit3", "Gauge3", "Timer3"},
};

// A valve controller whose branch is alternately below and above its target, so that every run
// moves the valve and repaints its gauge.
void ValveController(benchmark::State& state) {
  const ValveBranch& b = kBranches[state.range(0)];
  TForm1& form = TheScreen().form;
  TGauge& valve = *form.Find<TGauge>(b.valve);
  TTimer& timer = *form.Find<TTimer>(b.timer);
  TMaskEdit& target = *form.Find<TMaskEdit>(b.target);
  double& offset = *form.Plant().offsets[state.range(0)];
  target.Value().SetText("21");
  valve.SetProgress(50);
  const PaintCounter paints(*form.ClientArea(), valve.BoundsRect());
  for (auto _ : state) {
    offset = offset < 1 ? 2.0 : 0.0;
    (form.*b.handler)(timer);
  }
  if (paints.Count() < static_cast<long>(state.iterations())) {
    state.SkipWithError("the valve gauge was not repainted on every run");
  }
  *form.Plant().offsets[state.range(0)] = 0;
  target.Value().SetText("20");
  valve.SetProgress(0);
}
BENCHMARK(ValveController)->Arg(0)->Arg(1)->Arg(2)->Name("Timer1Timer..Timer3Timer/branch");

// The temperature model with the valves half open. Its readouts show whole degrees, so most runs
// leave their texts alone; with changing readouts each branch's temperature is set alternately
// just below and just above a whole degree before the run.
void TemperatureModel(benchmark::State& state) {
  TForm1& form = TheScreen().form;
  const bool readouts_change = state.range(0) != 0;
  TGauge* valves[] = {form.Find<TGauge>("Gauge1"), form.Find<TGauge>("Gauge2"),
                      form.Find<TGauge>("Gauge3")};
  TTimer& timer4 = *form.Find<TTimer>("Timer4");
  for (TGauge* g : valves) g->SetProgress(50);
  for (double* offset : form.Plant().offsets) *offset = 0;
  bool above = false;
  for (auto _ : state) {
    if (readouts_change) {
      above = !above;
      for (double* offset : form.Plant().offsets) *offset = above ? 1.5 : 0.5;
    }
    form.Timer4Timer(timer4);
  }
  if (readouts_change) {
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
      for (double* offset : form.Plant().offsets) *offset = i == 0 ? 0.5 : 1.5;
      form.Timer4Timer(timer4);
      texts[i] = form.Plant().readouts[0]->Text();
    }
    if (texts[0] == texts[1]) state.SkipWithError("the temperature readout did not change");
  }
  for (double* offset : form.Plant().offsets) *offset = 0;
  for (TGauge* g : valves) g->SetProgress(0);
  Settle();
}
BENCHMARK(TemperatureModel)->ArgName("readouts_change")->Arg(0)->Arg(1)->Name("Timer4Timer");

// Pump staging with the valve total alternately low (pump 1 alone) and high (all three), so that
// every run moves the pump gauges. Setting the valves, which repaints them, is not timed.
void PumpStaging(benchmark::State& state) {
  TForm1& form = TheScreen().form;
  TGauge* valves[] = {form.Find<TGauge>("Gauge1"), form.Find<TGauge>("Gauge2"),
                      form.Find<TGauge>("Gauge3")};
  TTimer& timer5 = *form.Find<TTimer>("Timer5");
  bool high = false;
  // The pump gauge's repaints alone: the valve gauges' repaints, made while the timing is paused,
  // do not reach its box.
  const PaintCounter paints(*form.ClientArea(), form.Find<TGauge>("Gauge4")->BoundsRect());
  for (auto _ : state) {
    state.PauseTiming();
    high = !high;
    for (TGauge* g : valves) g->SetProgress(high ? 90 : 10);
    state.ResumeTiming();
    form.Timer5Timer(timer5);
  }
  if (paints.Count() < static_cast<long>(state.iterations())) {
    state.SkipWithError("the pump gauge was not repainted on every run");
  }
  // Back to shut valves and stopped pumps, so that the next trial starts from a changed value.
  for (TGauge* g : valves) g->SetProgress(0);
  form.Timer5Timer(timer5);
  Settle();
}
BENCHMARK(PumpStaging)->Name("Timer5Timer");

void ClientRepaint(benchmark::State& state) {
  TFormCanvas& client = *TheScreen().form.ClientArea();
  for (auto _ : state) client.repaint();
  state.counters["width"] = client.width();
  state.counters["height"] = client.height();
}
BENCHMARK(ClientRepaint)->Name("client_area_repaint");

// References: the same repaints on a bare widget.
void BareGaugeRepaint(benchmark::State& state) {
  TForm1& form = TheScreen().form;
  Bare bare(form.ClientArea()->size(), form.Find<TGauge>("Gauge1")->BoundsRect());
  for (auto _ : state) bare.child->repaint();
}
BENCHMARK(BareGaugeRepaint)->Name("reference/bare_gauge_size_repaint");

void BareClientRepaint(benchmark::State& state) {
  TForm1& form = TheScreen().form;
  Bare bare(form.ClientArea()->size(), QRect(QPoint(0, 0), form.ClientArea()->size()));
  for (auto _ : state) bare.window.repaint();
}
BENCHMARK(BareClientRepaint)->Name("reference/bare_client_size_repaint");

}  // namespace
}  // namespace jtx

int main(int argc, char** argv) {
  // Windows paint without a display; the repaints still run through Qt's backing store.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  jtx::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"Timer1Timer..Timer3Timer/branch/0", "reference/bare_gauge_size_repaint"},
                        {"Timer1Timer..Timer3Timer/branch/1", "reference/bare_gauge_size_repaint"},
                        {"Timer1Timer..Timer3Timer/branch/2", "reference/bare_gauge_size_repaint"},
                        {"Timer4Timer/readouts_change:0", "reference/bare_gauge_size_repaint"},
                        {"Timer4Timer/readouts_change:1", "reference/bare_gauge_size_repaint"},
                        {"Timer5Timer", "reference/bare_gauge_size_repaint"},
                        {"client_area_repaint", "reference/bare_client_size_repaint"}});
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
