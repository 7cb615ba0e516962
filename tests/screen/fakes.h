#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "plant/exceptions.h"
#include "tasks/timer.h"

namespace jtx::testing {

// A timer service that only records: which timer started with what period, and which stopped.
// It can refuse one chosen start (counting from 1) to stand for a system out of timers.
class RecordingTimers : public SystemTimerService {
 public:
  struct Started {
    std::string name;
    std::uint32_t interval;
  };

  Handle Start(std::uint32_t interval_ms, TTimer& target) override {
    ++starts_;
    if (starts_ == refuse_start_) return 0;
    const Handle handle = next_++;
    running_[handle] = &target;
    started_.push_back({target.Name(), interval_ms});
    return handle;
  }
  void Stop(Handle handle) override { running_.erase(handle); }

  void RefuseStart(int nth) { refuse_start_ = nth; }
  const std::vector<Started>& StartedTimers() const { return started_; }
  std::size_t Running() const { return running_.size(); }

 private:
  std::map<Handle, TTimer*> running_;
  std::vector<Started> started_;
  Handle next_ = 1;
  int starts_ = 0;
  int refuse_start_ = 0;
};

// Keeps what the application object would report.
class RecordingErrors : public ExceptionHandler {
 public:
  struct Report {
    std::string timer;
    std::string class_name;
    std::string message;
  };

  void HandleException(TTimer& sender, const std::exception_ptr& error) override {
    reports_.push_back({sender.Name(), ExceptionClassName(error), ExceptionMessage(error)});
  }
  const std::vector<Report>& Reports() const { return reports_; }

 private:
  std::vector<Report> reports_;
};

}  // namespace jtx::testing
