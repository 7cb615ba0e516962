#include "sim/simulator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "history/row.h"
#include "history/row_writer.h"
#include "plant/plant.h"
#include "sim/output.h"
#include "sim/realtime.h"
#include "tasks/plant_tasks.h"
#include "tasks/report.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Keeps the text of the last failed run until it is cleared.
class ReportRecorder : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr& error) override {
    last_ = ReportText(error);
  }
  std::string last_;
};

}  // namespace

bool RunSimulation(const SimOptions& options, DecimalSeparator separator, const OutputSink& out) {
  VirtualClock clock;
  ReportRecorder reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (int i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);

  PlantObjects objects;
  const PlantTimers timers(clock, reports, objects);
  // No tick comes before the clock runs, so the handlers may see the objects only now.
  objects = plant.Bind(timers.Controllers());
  // A sampled record looks at the plant only at its samples.
  objects.results_on_request = options.sample_ms.has_value();

  RowWriter writer(options.format, options.with_targets, out);
  writer.Header();

  const std::uint64_t end = options.duration_ms;
  std::size_t next_change = 0;
  std::uint64_t next_sample = options.sample_ms ? 0 : kNever;

  while (true) {
    const std::uint64_t change_at =
        next_change < options.changes.size() ? options.changes[next_change].at_ms : kNever;
    const std::uint64_t tick_at = clock.NextDueOr(kNever);
    // At one millisecond: target changes first, then the runs, then the sample of their result.
    if (change_at <= tick_at && change_at <= next_sample) {
      if (change_at > end) break;
      const TargetChange& change = options.changes[next_change++];
      plant.targets[change.branch].SetText(change.text);
    } else if (tick_at <= next_sample) {
      if (tick_at > end) break;
      // Without a row per run, every run before the next change, sample or the end in one go.
      const bool sampled = options.sample_ms.has_value();
      const std::uint64_t last = sampled ? std::min({change_at - 1, next_sample, end}) : tick_at;
      if (sampled) {
        do clock.RunNext();
        while (clock.NextDueOr(kNever) <= last);
      } else {
        reports.last_.clear();
        clock.RunNext();
        writer.Row(RowOf(objects, clock.Now(), clock.LastFired()->Name(), reports.last_));
      }
    } else {
      if (next_sample > end) break;
      ShowResults(objects);
      // With the last report since the sample before.
      writer.Row(RowOf(objects, next_sample, "sample", reports.last_));
      reports.last_.clear();
      next_sample =
          next_sample > kNever - *options.sample_ms ? kNever : next_sample + *options.sample_ms;
    }
  }
  return writer.Flush();
}

namespace {

int WriteFailed(std::FILE* err) {
  std::fprintf(err, "jtx-topeni-sim: could not write the output\n");
  return 1;
}

}  // namespace

int SimulatorMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedOptions parsed = ParseSimOptions(args);
  if (!parsed.options) {
    std::fprintf(err, "jtx-topeni-sim: %s\n", parsed.error.c_str());
    return 2;
  }
  const SimOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(kSimUsage, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  const DecimalSeparator separator = options.separator.value_or(UserDecimalSeparator());
  // Rows go straight to the descriptor, past stdio, which would take a full non-blocking output
  // for a failure.
  if (std::fflush(out) != 0) return WriteFailed(err);
  if (options.realtime) return RunRealtime(options, separator, fileno(out), err);
  WriteResult result = WriteResult::kWritten;
  RunSimulation(options, separator, [out, &result](std::string_view chunk) {
    if (result == WriteResult::kWritten) result = WriteAll(fileno(out), chunk);
    return result == WriteResult::kWritten;
  });
  switch (result) {
    case WriteResult::kWritten:
      return 0;
    case WriteResult::kReaderGone:
      return 1;  // the reader stopped reading on purpose (`| head`): nothing to tell
    case WriteResult::kFailed:
      break;
  }
  return WriteFailed(err);
}

}  // namespace jtx
