#pragma once

namespace jtx {

// While it lives, SIGINT and SIGTERM ask the run to stop after the row in progress instead of
// ending the process; a wait for the next run wakes up through ReadFd. The previous handling
// comes back at the end. One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal came; -1 when no pipe could be had (a wait then sleeps its time out).
  int ReadFd() const { return fds_[0]; }
  bool Requested() const;
  // Empties the pipe after a wait woke up.
  void Drain() const;

 private:
  int fds_[2];
  struct Previous;
  Previous* previous_;
};

}  // namespace jtx
