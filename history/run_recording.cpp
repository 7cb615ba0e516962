#include "history/run_recording.h"

#include <string>
#include <utility>

#include "tasks/report.h"

namespace jtx {

RunRecording::RunRecording(PlantRecorder& recorder, const PlantObjects& plant, Clock now)
    : recorder_(recorder), plant_(plant), now_(std::move(now)) {}

void RunRecording::BeforeRun(std::size_t) {
  recorder_.RecordBefore(plant_, now_());
}

void RunRecording::RunFailed(std::size_t task, const std::exception_ptr& error) {
  recorder_.RunFailed(task, ReportText(error));
}

std::uint64_t RunRecording::CatchUp() {
  const std::uint64_t now = now_();
  recorder_.RecordThrough(plant_, now);
  return now;
}

void RunRecording::Before(std::uint64_t t_ms) {
  recorder_.RecordBefore(plant_, t_ms);
}

}  // namespace jtx
