/*
 * A signal handler records the request in a flag for polling and puts a byte into a pipe, so that
 * a wait on the read end wakes.
 */
#include "sim/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace jtx {
namespace {

volatile std::sig_atomic_t g_stop_requested = 0;
int g_stop_fd = -1;

extern "C" void OnStopSignal(int) {
  g_stop_requested = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_stop_fd, &byte, 1);
}

}  // namespace

struct StopSignals::Previous {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

StopSignals::StopSignals() : previous_(new Previous) {
  // Non-blocking at both ends: a full pipe cannot hold up the handler, and Drain stops at an empty
  // one instead of waiting.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  g_stop_requested = 0;
  g_stop_fd = fds_[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_->interrupt);
  sigaction(SIGTERM, &action, &previous_->terminate);
}

StopSignals::~StopSignals() {
  // The previous handling returns before the descriptors are closed, so that a later signal does
  // not write to a closed one.
  sigaction(SIGINT, &previous_->interrupt, nullptr);
  sigaction(SIGTERM, &previous_->terminate, nullptr);
  g_stop_fd = -1;
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
  delete previous_;
}

bool StopSignals::Requested() const {
  return g_stop_requested != 0;
}

void StopSignals::Drain() const {
  char buffer[64];
  while (fds_[0] >= 0 && read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace jtx
