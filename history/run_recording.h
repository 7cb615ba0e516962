#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "history/recorder.h"
#include "plant/plant.h"
#include "plant/values.h"
#include "tasks/plant_tasks.h"

namespace jtx {

// Keeps a recorder up with the plant's runs: before each run every second before it is
// recorded, and a failed run's report goes to the second it falls in. It reads the plant only and
// adds no run, so the runs keep their times and their order. A target text about to change
// (typed, written over the bus, set by a lesson) first has the seconds before it recorded, so
// that it shows from the second it came at on, and in none before.
class RunRecording : public RunObserver {
 public:
  // Plant time in milliseconds: the virtual clock's, or the time since the tasks started.
  using Clock = std::function<std::uint64_t()>;

  RunRecording(PlantRecorder& recorder, const PlantObjects& plant, Clock now);
  RunRecording(const RunRecording&) = delete;
  RunRecording& operator=(const RunRecording&) = delete;

  void BeforeRun(std::size_t task) override;
  void RunFailed(std::size_t task, const std::exception_ptr& error) override;

  // Records up to the present, for someone about to read the record; returns the present. Only
  // the seconds whose millisecond has passed (s * 1000 < now): more may still come in the
  // present one (a run, a typed target), and its second is to hold it.
  std::uint64_t CatchUp();
  // Records what stood before `t_ms`, for someone about to change the plant at `t_ms`.
  void Before(std::uint64_t t_ms);

  PlantRecorder& Recorder() const { return recorder_; }
  std::uint64_t Now() const { return now_(); }
  // The millisecond of the last event recorded (run, coming text, Before, CatchUp), for a journal.
  std::uint64_t Moment() const { return moment_; }

 private:
  void Record(std::uint64_t t_ms);

  PlantRecorder& recorder_;
  const PlantObjects& plant_;
  Clock now_;
  std::uint64_t moment_ = 0;
  std::string last_message_;
  std::string last_report_;
  bool have_report_ = false;
  std::array<ChangeNotice::Subscription, 3> coming_;
};

}  // namespace jtx
