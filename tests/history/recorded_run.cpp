/*
 * Produces the two sides that the history tests compare. RecordRun drives a virtual plant through
 * the options' events with a recorder observing its timers, and RecordedCsv writes out what was
 * recorded; Simulate collects the simulator's own output for its arguments.
 */
#include "recorded_run.h"

#include <gtest/gtest.h>

#include "history/run_recording.h"
#include "lesson/lesson.h"
#include "plant/faults.h"
#include "plant/plant.h"
#include "rows/row_writer.h"
#include "sim/simulator.h"
#include "support/virtual_plant.h"
#include "tasks/plant_tasks.h"
#include "tasks/virtual_clock.h"

namespace jtx::testing {
namespace {

// A failed parse marks the test as failed but does not stop it; the run goes on with default
// options.
SimOptions Parse(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseSimOptions(args);
  EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
  return parsed.options.value_or(SimOptions{});
}

}  // namespace

std::unique_ptr<PlantRecorder> RecordRun(const std::vector<std::string>& args,
                                         const RecorderLimits& limits) {
  const SimOptions options = Parse(args);
  VirtualPlant run;
  VirtualClock& clock = run.clock;
  PlainPlant& plant = run.plant;
  // Simulate falls back to the same '.', so both sides use one separator.
  plant.format.SetSeparator(options.separator.value_or(U'.'));
  for (int i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);
  // As the simulator sets up a plant with faults.
  PlantFaults faults(options.seed);
  if (options.faulty) plant.SetFaults(&faults);

  auto recorder = std::make_unique<PlantRecorder>(limits);
  RunRecording recording(*recorder, run.objects, [&clock] { return clock.Now(); });
  run.Timers().AddObserver(&recording);
  // An event comes before the runs of its millisecond, as the simulator has it.
  for (const LessonEvent& event : options.events) {
    // Stopping at the first late event relies on the events being in time order. One exactly at
    // the duration is still applied.
    if (event.at_ms > options.duration_ms) break;
    // For an event at 120250 the clock stops at 120249, so the runs of 120250 already see the
    // change. At 0 there is no earlier millisecond to run to.
    if (event.at_ms > 0) clock.RunUntil(event.at_ms - 1);
    recording.Before(event.at_ms);
    ApplyLessonEvent(run.objects, {&plant.targets[0], &plant.targets[1], &plant.targets[2]}, event);
  }
  clock.RunUntil(options.duration_ms);
  // Nothing more comes at the end's millisecond.
  recorder->RecordThrough(run.objects, options.duration_ms);
  // The recording is a local that is destroyed before the plant's timers, so it is detached first;
  // the recorder lives on with the caller.
  run.Timers().RemoveObserver(&recording);
  return recorder;
}

std::string Simulate(const std::vector<std::string>& args) {
  const SimOptions options = Parse(args);
  std::string out;
  EXPECT_TRUE(RunSimulation(options, options.separator.value_or(U'.'), [&](std::string_view c) {
    out += c;
    return true;
  }));
  return out;
}

// Target columns are written in either case; `faults` adds only the fault columns.
std::string RecordedCsv(const PlantRecorder& recorder, std::uint64_t from_ms, std::uint64_t to_ms,
                        bool faults) {
  std::string out;
  RowWriter writer(OutputFormat::kCsv, RowGroups{true, faults}, [&](std::string_view c) {
    out += c;
    return true;
  });
  writer.Header();
  recorder.Rows(from_ms, to_ms, [&](const RecordedRow& row) { writer.Row(row.row); });
  writer.Flush();
  return out;
}

}  // namespace jtx::testing
