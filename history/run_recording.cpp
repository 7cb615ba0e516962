#include "history/run_recording.h"

#include <string>
#include <utility>

#include "plant/exceptions.h"
#include "tasks/report.h"

namespace jtx {

RunRecording::RunRecording(PlantRecorder& recorder, const PlantObjects& plant, Clock now)
    : recorder_(recorder), plant_(plant), now_(std::move(now)) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (plant_.targets[i] == nullptr) continue;
    coming_[i] = plant_.targets[i]->Coming().Listen([this] { Record(now_()); });
  }
}

void RunRecording::Record(std::uint64_t t_ms) {
  moment_ = t_ms;
  recorder_.RecordBefore(plant_, t_ms);
}

void RunRecording::BeforeRun(std::size_t) {
  Record(now_());
}

void RunRecording::RunFailed(std::size_t task, const std::exception_ptr& error) {
  // A target that stays unusable fails with the same message run after run, and it may be a
  // pasted megabyte: its report is made once, not for every run.
  auto report = [&](std::string_view message) {
    if (!have_report_ || message != last_message_) {
      last_message_.assign(message);
      last_report_ = ReportText(message);
      have_report_ = true;
    }
    recorder_.RunFailed(task, last_report_);
  };
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    report(e.Message());
  } catch (...) {
    report(ExceptionMessage(error));
  }
}

std::uint64_t RunRecording::CatchUp() {
  const std::uint64_t now = now_();
  Record(now);
  return now;
}

void RunRecording::Before(std::uint64_t t_ms) {
  Record(t_ms);
}

}  // namespace jtx
