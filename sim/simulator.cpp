/*
 * Runs the plant on a virtual clock and holds the program's main function, which picks the kind of
 * run and turns its outcome into an exit code. RunLoop does the stepping: VirtualTime gives it a
 * clock that never waits, and VirtualEvents supplies the task handlers, the stop check and the
 * work put off until a sample. An outside controller that fails leaves its reason in
 * VirtualEvents, which ends the loop and is passed up as `failure`. Output trouble travels apart
 * from that, through the WriteStatus that the sink updates.
 */
#include "sim/simulator.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "plant/plant.h"
#include "rows/row_writer.h"
#include "sim/controller.h"
#include "sim/output.h"
#include "sim/realtime.h"
#include "sim/replay.h"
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

  // Time is in plain milliseconds, so FromMs and ToMs change nothing and the largest value doubles
  // as Never.
  static constexpr Time Never() { return std::numeric_limits<Time>::max(); }
  static constexpr bool kRunsLate = false;
  void Latch() {}
  std::uint64_t NowMs() const { return clock_.Now(); }
  Time FromMs(std::uint64_t ms) const { return ms; }
  std::uint64_t ToMs(Time t) const { return t; }
  Time NextDue() const { return clock_.NextDueOr(Never()); }
  // Always true, so the loop never gets as far as WaitUntil: it either handles what is due next
  // or, with nothing left before the end, stops.
  bool Reached(Time) const { return true; }
  void WaitUntil(Time) {}
  void RunNext() { clock_.RunNext(); }
  Time LastRunAt() const { return clock_.Now(); }
  const TTimer& LastFired() const { return *clock_.LastFired(); }

 private:
  VirtualClock& clock_;
};

// What the runs on the virtual clock do besides the plant's rules. A sampled record looks at the
// plant only at its samples: the model and the staging leave what merely shows their results to
// the sample, which shows what the last runs would have shown. An outside controller in lockstep
// drives the valves of its branches at their controllers' runs.
class VirtualEvents : public LoopEvents {
 public:
  VirtualEvents(PlainPlant& plant, const VirtualClock& clock, DecimalSeparator separator,
                bool (*stop_requested)())
      : plant_(plant), clock_(clock), separator_(separator), stop_requested_(stop_requested) {}

  // Starts from the plant's own rules and replaces some: 0 to 2 are the branch controllers, 3 the
  // temperature model, 4 the pump staging. Faults must be attached to the plant before this call,
  // since the choice for 4 is made here once. The handlers keep `this`, so this object has to
  // outlive the timers.
  PlantTimers::Handlers Handlers(bool sampled, ControllerProcess* controller,
                                 const std::array<bool, 3>& external) {
    const PlantObjects& plant = plant_.Objects();
    PlantTimers::Handlers handlers = PlantTimers::Rules(plant);
    if (sampled) {
      // If the model runs ten times between two samples, the temperatures advance ten times but
      // the readouts are shown once, in BeforeSample.
      handlers[3] = [this](TTimer&) {
        AdvanceTemperatures(plant_.Objects());
        readouts_ = true;
      };
      // A converter fault keeps pump 1 where its gauge stands: that must be every run's.
      if (plant.faults == nullptr) {
        handlers[4] = [this](TTimer&) {
          TotalValves(plant_.Objects());
          pumps_ = true;
        };
      }
    }
    controller_ = controller;
    for (std::size_t b = 0; b < 3; ++b) {
      // Comes after the sampling choices and touches only branches marked external; the others
      // keep their built-in controller.
      if (controller != nullptr && external[b]) handlers[b] = [this, b](TTimer&) { Ask(b); };
    }
    return handlers;
  }

  bool StopRequested() const override {
    return !failure_.empty() || (stop_requested_ != nullptr && stop_requested_());
  }
  // Unlike a stop by signal, a failed controller leaves the current run incomplete, so the loop
  // ends without that run's row and without the closing samples.
  bool RunAbandoned() const override { return !failure_.empty(); }
  void BeforeSample() override {
    if (readouts_) ShowReadouts(plant_.Objects());
    if (pumps_) ShowPumps(plant_.Objects());
    readouts_ = pumps_ = false;
  }
  const std::string& Failure() const { return failure_; }

 private:
  // One run of branch b's controller in lockstep: the question, the answer, the valve set.
  void Ask(std::size_t b) {
    // After a failure no further question is sent, and the first reason is kept.
    if (!failure_.empty()) return;
    const PlantObjects& plant = plant_.Objects();
    ControllerQuestion question;
    question.t_ms = clock_.Now();
    // Branches count from 1 for the controller and from 0 here.
    question.branch = static_cast<int>(b + 1);
    question.temperature = static_cast<double>(ReadSensor(plant, static_cast<int>(b)));
    question.target = plant_.targets[b].Text();
    // The text is sent in any case; the number goes with it only if the text reads as one with
    // this separator and is finite.
    if (const TargetReading& target = plant_.targets[b].Reading(separator_); target.IsNumber()) {
      const double value = static_cast<double>(target.Value());
      if (std::isfinite(value)) question.target_value = value;
    }
    question.opening = plant_.valves[b].Progress();
    question.period = plant_.periods[b].Interval();
    std::string error;
    const auto answer = controller_->Ask(question, error);
    if (!answer) {
      failure_ = "at " + std::to_string(question.t_ms) + " ms, branch " +
                 std::to_string(question.branch) + ": " + error;
      return;
    }
    // Reached only with an answer, so a failed question leaves the valve and the period as they
    // were. An answer without a period keeps the current one.
    DriveValve(plant, static_cast<int>(b), answer->opening);
    if (answer->period) plant_.periods[b].SetInterval(*answer->period);
  }

  PlainPlant& plant_;
  const VirtualClock& clock_;
  DecimalSeparator separator_;
  bool (*stop_requested_)();
  ControllerProcess* controller_ = nullptr;
  std::string failure_;
  bool readouts_ = false;
  bool pumps_ = false;
};

// The stop check is a plain function pointer and cannot capture anything, so SignalCame finds the
// signals through this. It is set only while a replay or simulation runs.
const StopSignals* g_signals = nullptr;

bool SignalCame() {
  return g_signals != nullptr && g_signals->Requested();
}

}  // namespace

bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out,
                   bool (*stop_requested)(), std::string* failure) {
  VirtualClock clock;
  ReportKeeper reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (std::size_t i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);
  PlantFaults faults(options.seed);
  if (options.faulty) plant.SetFaults(&faults);
  OutsideControl outside;
  std::string error;
  std::optional<ControllerProcess> controller =
      options.controller
          ? ControllerProcess::Start(*options.controller, error,
                                     std::chrono::milliseconds(options.controller_timeout_ms))
          : std::nullopt;
  if (options.controller) {
    // Returns before the header is written, so a controller that cannot start leaves no output.
    // The result stays true because it tells only about the output.
    if (!controller) {
      if (failure != nullptr) *failure = error;
      return true;
    }
    outside.external = options.external;
    plant.SetOutside(&outside);
  }

  VirtualEvents events(plant, clock, separator, stop_requested);
  // Not used by name again, but the clock fires these timers, so they must live until the loop is
  // done.
  const PlantTimers timers(clock, reports, plant.Objects().periods,
                           events.Handlers(options.sample_ms.has_value(),
                                           controller ? &*controller : nullptr, options.external));

  RowWriter writer(options.format, RowGroups{options.with_targets, options.with_faults}, out);
  writer.Header();
  VirtualTime time(clock);
  // Rows are not flushed one by one here; the Flush at the end sends what is left.
  RunLoop<VirtualTime>(time, options, plant, reports, writer, events).Run(false);
  if (failure != nullptr) *failure = events.Failure();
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
  // Goes before the StopSignals below, as the real-time run makes its own.
  if (options.realtime) return RunRealtime(options, separator, fileno(out), err);
  if (options.replay && options.lesson_out) {
    std::string failure;
    if (WriteLessonOfJournal(options, failure)) return 0;
    std::fprintf(err, "jtx-topeni-sim: %s\n", failure.c_str());
    return 1;
  }

  const StopSignals signals;
  g_signals = &signals;
  WriteStatus status;
  std::string failure;
  const OutputSink sink = [out, &status](std::string_view chunk) {
    // The first failure sticks: later chunks are refused without another write, so `status` still
    // holds the original cause for the exit code.
    if (status.result == WriteResult::kWritten) status = WriteAll(fileno(out), chunk);
    return status.result == WriteResult::kWritten;
  };
  if (options.replay) {
    // The results of both calls can be dropped, because `status` already knows how the output
    // went.
    RunReplay(options, sink, failure, &SignalCame);
  } else {
    RunSimulation(options, separator, sink, &SignalCame, &failure);
  }
  // `signals` is local to this function, so the pointer must not outlast it.
  g_signals = nullptr;
  // A failed replay or controller is reported only if the output held; otherwise the output's own
  // state decides below.
  if (!failure.empty() && status.result == WriteResult::kWritten) {
    std::fprintf(err, "jtx-topeni-sim: %s\n", failure.c_str());
    return 1;
  }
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
