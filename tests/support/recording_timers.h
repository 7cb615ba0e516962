#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

  Handle Start(std::uint32_t interval_ms, TTimer& target) override;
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

}  // namespace jtx::testing
