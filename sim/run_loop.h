#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "plant/plant.h"
#include "rows/row.h"
#include "rows/row_writer.h"
#include "sim/options.h"
#include "tasks/report.h"
#include "tasks/timer.h"

namespace jtx {

// Keeps the text of the last failed run's report, for the row that follows it.
class ReportKeeper : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr& error) override {
    last = ReportText(error);
  }
  std::string last;
};

// What a run of the loop does besides the plant's runs and rows; the real-time run serves a
// fieldbus and listens for signals, the virtual one has nothing to wait for.
struct LoopEvents {
  virtual ~LoopEvents() = default;
  // Whether the run is to end after the row in progress.
  virtual bool StopRequested() const = 0;
  // A target text was changed by the options.
  virtual void TargetChanged() {}
  // Before a sample's row: whatever it shows must be up to date.
  virtual void BeforeSample() {}
  // After each step of the loop: a chance to take what came from outside.
  virtual void BetweenSteps() {}
  // Whether the run that just came to an end could not be made whole (an outside controller that
  // failed it): the run ends without its row.
  virtual bool RunAbandoned() const { return false; }
};

// The one loop of the simulator over a clock, virtual or wall. At one moment the options' events
// (target changes, faults switched) come first, then the runs due, then the sample of their
// result; every run due at or before the end is made. One row after every run, or one at every
// multiple of the sample period, with the last failed run's report since the sample before.
//
// The clock: its `Time` (plant time in its own unit) with
//   Time FromMs(std::uint64_t ms) const          (saturating at Never())
//   std::uint64_t ToMs(Time t) const             (whole plant milliseconds)
//   static constexpr Time Never()
//   Time NextDue() const                          (Never() when no timer runs)
//   bool Reached(Time t) const                    (the wall clock: whether t has passed)
//   void WaitUntil(Time t)                        (may wake earlier, for an event)
//   void RunNext()                                (the first tick due; Reached(NextDue()))
//   Time LastRunAt() const, const TTimer& LastFired() const
template <class Clock>
class RunLoop {
 public:
  using Time = typename Clock::Time;

  RunLoop(Clock& clock, const SimOptions& options, PlainPlant& plant, ReportKeeper& reports,
          RowWriter& writer, LoopEvents& events)
      : clock_(clock),
        options_(options),
        plant_(plant),
        reports_(reports),
        writer_(writer),
        events_(events) {}

  // Until the end, a stop or a failed output; the writer says which.
  void Run(bool flush_each_row) {
    const Time end = options_.duration_given || !options_.realtime
                         ? clock_.FromMs(options_.duration_ms)
                         : Clock::Never();
    const bool sampled = options_.sample_ms.has_value();
    std::size_t next_change = 0;
    std::uint64_t next_sample_ms = 0;
    Time next_sample = sampled ? clock_.FromMs(0) : Clock::Never();
    std::string report_since_sample;

    while (writer_.Ok() && !events_.StopRequested()) {
      const Time change_at = next_change < options_.events.size()
                                 ? clock_.FromMs(options_.events[next_change].at_ms)
                                 : Clock::Never();
      const Time tick_at = clock_.NextDue();
      const Time first = std::min({change_at, tick_at, next_sample});
      if (first > end) {
        // Nothing more is due before the end: the run ends with it.
        if (clock_.Reached(end)) break;
        clock_.WaitUntil(end);
        events_.BetweenSteps();
        continue;
      }
      if (!clock_.Reached(first)) {
        clock_.WaitUntil(first);
        events_.BetweenSteps();
        continue;
      }
      if (change_at <= tick_at && change_at <= next_sample) {
        Apply(options_.events[next_change++]);
      } else if (tick_at <= next_sample) {
        if (sampled) {
          // Every run before the next change, sample or the end in one go.
          const Time last = std::min({change_at - 1, next_sample, end});
          do {
            RunOne(report_since_sample);
          } while (!events_.RunAbandoned() && clock_.NextDue() <= last &&
                   clock_.Reached(clock_.NextDue()));
          if (events_.RunAbandoned()) break;
        } else {
          reports_.last.clear();
          clock_.RunNext();
          if (events_.RunAbandoned()) break;
          writer_.Row(RowOf(plant_.Objects(), clock_.ToMs(clock_.LastRunAt()),
                            clock_.LastFired().Name(), reports_.last, Faults()));
          if (flush_each_row) writer_.Flush();
        }
      } else {
        events_.BeforeSample();
        writer_.Row(
            RowOf(plant_.Objects(), next_sample_ms, "sample", report_since_sample, Faults()));
        if (flush_each_row) writer_.Flush();
        report_since_sample.clear();
        const std::uint64_t step = *options_.sample_ms;
        next_sample_ms = next_sample_ms > kNeverMs - step ? kNeverMs : next_sample_ms + step;
        next_sample = clock_.FromMs(next_sample_ms);
      }
      events_.BetweenSteps();
    }
  }

 private:
  static constexpr std::uint64_t kNeverMs = std::numeric_limits<std::uint64_t>::max();

  // A target's text changes as if typed; a fault switches at once, to take effect at the next run
  // of the task it concerns.
  void Apply(const LessonEvent& event) {
    if (event.is_target) {
      plant_.targets[event.branch].SetText(event.text);
      events_.TargetChanged();
    } else if (PlantFaults* faults = plant_.Objects().faults) {
      faults->Switch(event.fault, plant_.offsets[event.fault.index]);
    }
  }

  // The fault columns' texts as the plant stands, when they are asked for.
  const FaultTexts* Faults() {
    if (!options_.with_faults) return nullptr;
    fault_texts_.Take(plant_.Objects());
    return &fault_texts_;
  }

  void RunOne(std::string& report_since_sample) {
    clock_.RunNext();
    // Only a failed run writes the report; the sample takes the last one.
    if (!reports_.last.empty()) {
      report_since_sample.swap(reports_.last);
      reports_.last.clear();
    }
  }

  Clock& clock_;
  const SimOptions& options_;
  PlainPlant& plant_;
  ReportKeeper& reports_;
  RowWriter& writer_;
  LoopEvents& events_;
  FaultTexts fault_texts_;
};

}  // namespace jtx
