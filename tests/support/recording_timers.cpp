/*
 * Hands out rising handles from 1, since 0 means a refused start; refused attempts count as starts
 * too.
 */
#include "support/recording_timers.h"

namespace jtx::testing {

SystemTimerService::Handle RecordingTimers::Start(std::uint32_t interval_ms, TTimer& target) {
  ++starts_;
  if (starts_ == refuse_start_) return 0;
  const Handle handle = next_++;
  running_[handle] = &target;
  started_.push_back({target.Name(), interval_ms});
  return handle;
}

}  // namespace jtx::testing
