#include "sim/simulator.h"

#include <cstdint>
#include <limits>

#include "plant/plant.h"
#include "rows/row_writer.h"
#include "sim/output.h"
#include "sim/realtime.h"
#include "sim/run_loop.h"
#include "sim/stop_signals.h"
#include "tasks/plant_tasks.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

// The virtual clock as the loop sees it: every moment is reached at once.
class VirtualTime {
 public:
  using Time = std::uint64_t;
  explicit VirtualTime(VirtualClock& clock) : clock_(clock) {}

  static constexpr Time Never() { return std::numeric_limits<Time>::max(); }
  Time FromMs(std::uint64_t ms) const { return ms; }
  std::uint64_t ToMs(Time t) const { return t; }
  Time NextDue() const { return clock_.NextDueOr(Never()); }
  bool Reached(Time) const { return true; }
  void WaitUntil(Time) {}
  void RunNext() { clock_.RunNext(); }
  Time LastRunAt() const { return clock_.Now(); }
  const TTimer& LastFired() const { return *clock_.LastFired(); }

 private:
  VirtualClock& clock_;
};

// A sampled record looks at the plant only at its samples: the model and the staging leave what
// merely shows their results to the sample, which shows what the last runs would have shown.
class Sampler : public LoopEvents {
 public:
  Sampler(const PlantObjects& plant, bool (*stop_requested)())
      : plant_(plant), stop_requested_(stop_requested) {}

  PlantTimers::Handlers Handlers() {
    PlantTimers::Handlers handlers = PlantTimers::Rules(plant_);
    handlers[3] = [this](TTimer&) {
      AdvanceTemperatures(plant_);
      readouts_ = true;
    };
    handlers[4] = [this](TTimer&) {
      TotalValves(plant_);
      pumps_ = true;
    };
    return handlers;
  }

  bool StopRequested() const override { return stop_requested_ != nullptr && stop_requested_(); }
  void BeforeSample() override {
    if (readouts_) ShowReadouts(plant_);
    if (pumps_) ShowPumps(plant_);
    readouts_ = pumps_ = false;
  }

 private:
  const PlantObjects& plant_;
  bool (*stop_requested_)();
  bool readouts_ = false;
  bool pumps_ = false;
};

const StopSignals* g_signals = nullptr;

bool SignalCame() {
  return g_signals != nullptr && g_signals->Requested();
}

}  // namespace

bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out,
                   bool (*stop_requested)()) {
  VirtualClock clock;
  ReportKeeper reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (std::size_t i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);
  PlantFaults faults(options.seed);
  if (options.faulty) plant.SetFaults(&faults);

  Sampler sampler(plant.Objects(), stop_requested);
  const PlantTimers timers(
      clock, reports, plant.Objects().periods,
      options.sample_ms ? sampler.Handlers() : PlantTimers::Rules(plant.Objects()));

  RowWriter writer(options.format, options.with_targets, out);
  writer.Header();
  VirtualTime time(clock);
  RunLoop<VirtualTime>(time, options, plant, reports, writer, sampler).Run(false);
  return writer.Flush();
}

int SimulatorMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedOptions parsed = ParseSimOptions(args);
  if (!parsed.options) {
    std::fprintf(err, "jtx-topeni-sim: %s\n", parsed.error.c_str());
    return 2;
  }
  const SimOptions& options = *parsed.options;
  if (options.help || options.version) {
    std::fputs(options.help ? kSimUsage : kSimVersion, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  const DecimalSeparator separator = options.separator.value_or(UserDecimalSeparator());
  // Rows go straight to the descriptor, past stdio, which would take a full non-blocking output
  // for a failure.
  if (std::fflush(out) != 0) {
    std::fprintf(err, "jtx-topeni-sim: %s\n", WriteFailure({WriteResult::kFailed, errno}).c_str());
    return 1;
  }
  if (options.realtime) return RunRealtime(options, separator, fileno(out), err);

  const StopSignals signals;
  g_signals = &signals;
  WriteStatus status;
  RunSimulation(
      options, separator,
      [out, &status](std::string_view chunk) {
        if (status.result == WriteResult::kWritten) status = WriteAll(fileno(out), chunk);
        return status.result == WriteResult::kWritten;
      },
      &SignalCame);
  g_signals = nullptr;
  switch (status.result) {
    case WriteResult::kWritten:
      return 0;
    case WriteResult::kReaderGone:
      return 1;  // the reader stopped reading on purpose (`| head`): nothing to tell
    case WriteResult::kFailed:
      break;
  }
  std::fprintf(err, "jtx-topeni-sim: %s\n", WriteFailure(status).c_str());
  return 1;
}

}  // namespace jtx
