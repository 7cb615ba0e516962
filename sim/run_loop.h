#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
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
  // One of the options' events is about to be applied.
  virtual void Applying(const LessonEvent&) {}
  // The run has ended at plant time `now_ms`, every sample up to `sampled_to_ms` written (the end
  // of its duration, when a late run came after it).
  virtual void Ended(std::uint64_t /*now_ms*/, std::uint64_t /*sampled_to_ms*/) {}
  // Set by the loop while it runs: to be called before anything changes the plant from outside.
  std::function<void()> before_change;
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
//   std::uint64_t NowMs() const                   (plant time now)
//   static constexpr bool kRunsLate               (the wall clock: a run may come after its time)
//   void Latch()                                  (the wall clock: reads the time the loop's
//                                                  step works in; NowMs, Reached, RunNext use it)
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
    end_ = end;
    const bool sampled = options_.sample_ms.has_value();
    flush_each_row_ = flush_each_row;
    std::size_t next_change = 0;
    next_sample_ = sampled ? clock_.FromMs(0) : Clock::Never();
    // Whatever changes the plant from outside first lets the samples it comes after be taken.
    events_.before_change = [this] { SamplesOverdue(); };

    while (writer_.Ok() && !events_.StopRequested()) {
      clock_.Latch();
      SamplesOverdue();
      const Time change_at = next_change < options_.events.size()
                                 ? clock_.FromMs(options_.events[next_change].at_ms)
                                 : Clock::Never();
      const Time tick_at = clock_.NextDue();
      // On the wall clock a sample waits for its millisecond to pass: something may still come in
      // it, and the sample is to hold it.
      const Time sample_at = Clock::kRunsLate && next_sample_ != Clock::Never()
                                 ? clock_.FromMs(next_sample_ms_ + 1)
                                 : next_sample_;
      const Time first = std::min({change_at, tick_at, sample_at});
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
      if (change_at <= tick_at && change_at <= sample_at) {
        Apply(options_.events[next_change++]);
      } else if (tick_at <= sample_at) {
        if (sampled) {
          // Every run before the next change, sample or the end in one go.
          const Time last = std::min({change_at - 1, next_sample_, end});
          do {
            RunOne();
          } while (!events_.RunAbandoned() && clock_.NextDue() <= last &&
                   clock_.Reached(clock_.NextDue()));
          if (events_.RunAbandoned()) break;
        } else {
          reports_.last.clear();
          clock_.RunNext();
          if (events_.RunAbandoned()) break;
          writer_.Row(RowOf(plant_.Objects(), clock_.ToMs(clock_.LastRunAt()),
                            clock_.LastFired().Name(), reports_.last, Faults()));
          if (flush_each_row_) writer_.Flush();
        }
      } else {
        Sample();
      }
      events_.BetweenSteps();
    }
    events_.before_change = nullptr;
    if (!writer_.Ok() || events_.RunAbandoned()) return;
    clock_.Latch();
    // Stopped or at the end: the samples of the time that has passed, and no later than the end.
    const std::uint64_t stopped = std::min(clock_.NowMs(), clock_.ToMs(end));
    while (next_sample_ != Clock::Never() && next_sample_ms_ <= stopped && writer_.Ok()) Sample();
    events_.Ended(clock_.NowMs(), stopped);
  }

 private:
  static constexpr std::uint64_t kNeverMs = std::numeric_limits<std::uint64_t>::max();

  // A target's text changes as if typed; a fault switches at once, to take effect at the next run
  // of the task it concerns.
  void Apply(const LessonEvent& event) {
    events_.Applying(event);
    ApplyLessonEvent(plant_.Objects(), {&plant_.targets[0], &plant_.targets[1], &plant_.targets[2]},
                     event);
    if (event.is_target) events_.TargetChanged();
  }

  // The row of the sample due, with the last failed run's report since the one before.
  void Sample() {
    events_.BeforeSample();
    writer_.Row(RowOf(plant_.Objects(), next_sample_ms_, "sample", report_since_sample_, Faults()));
    if (flush_each_row_) writer_.Flush();
    report_since_sample_.clear();
    const std::uint64_t step = *options_.sample_ms;
    next_sample_ms_ = next_sample_ms_ > kNeverMs - step ? kNeverMs : next_sample_ms_ + step;
    next_sample_ = clock_.FromMs(next_sample_ms_);
  }

  // A sample holds the plant after everything made at or before its millisecond: on the wall
  // clock, once a later millisecond has come, before anything made in it (a run that comes late).
  // None comes after the end, though late runs may.
  void SamplesOverdue() {
    if constexpr (Clock::kRunsLate) {
      const std::uint64_t now = clock_.NowMs();
      while (next_sample_ != Clock::Never() && next_sample_ms_ < now && next_sample_ <= end_ &&
             writer_.Ok()) {
        Sample();
      }
    }
  }

  // The fault columns' texts as the plant stands, when they are asked for.
  const FaultTexts* Faults() {
    if (!options_.with_faults) return nullptr;
    fault_texts_.Take(plant_.Objects());
    return &fault_texts_;
  }

  void RunOne() {
    clock_.RunNext();
    // Only a failed run writes the report; the sample takes the last one.
    if (!reports_.last.empty()) {
      report_since_sample_.swap(reports_.last);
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
  bool flush_each_row_ = false;
  Time end_ = Clock::Never();
  Time next_sample_ = Clock::Never();
  std::uint64_t next_sample_ms_ = 0;
  std::string report_since_sample_;
};

}  // namespace jtx
