#include "startup/signals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "shell/program_names.h"

namespace jtx {
namespace {

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe of the listening QuitSignals; -1 while nothing listens.
volatile std::sig_atomic_t g_write_fd = -1;
volatile std::sig_atomic_t g_quit_requested = 0;
volatile std::sig_atomic_t g_start_up_limited = 0;
char g_start_up_overdue[160] = {};  // the line, made before the limit is armed
std::size_t g_start_up_overdue_length = 0;
// Touched on the user-interface thread only.
bool g_signals_taken = false;
bool g_instance_exists = false;
std::array<struct sigaction, kQuitSignals.size()> g_previous{};
struct sigaction g_previous_alarm {};

extern "C" void OnQuitSignal(int signal) {
  const int fd = g_write_fd;
  if (fd < 0) _exit(0);  // no loop would take the request: halt at once
  const int saved_errno = errno;
  if (g_quit_requested == 0) {
    g_quit_requested = 1;
    alarm(QuitSignals::kQuitGraceSeconds);
  }
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  errno = saved_errno;
}

// Either the start-up has taken too long, or the loop did not take a quit request in time.
extern "C" void OnAlarm(int) {
  if (g_start_up_limited != 0) {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, g_start_up_overdue, g_start_up_overdue_length);
    _exit(1);
  }
  _exit(0);
}

void TakeQuitSignals(std::array<struct sigaction, kQuitSignals.size()>* previous,
                     struct sigaction* previous_alarm) {
  struct sigaction overdue {};
  overdue.sa_handler = OnAlarm;
  sigemptyset(&overdue.sa_mask);
  sigaction(SIGALRM, &overdue, previous_alarm);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kQuitSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
    sigaction(kQuitSignals[i], &action, previous != nullptr ? &(*previous)[i] : nullptr);
  }
  g_signals_taken = true;
}

}  // namespace

void HaltOnQuitSignals() {
  if (!g_signals_taken) TakeQuitSignals(nullptr, nullptr);
}

void LimitStartUp(unsigned seconds) {
  HaltOnQuitSignals();
  const int length = std::snprintf(g_start_up_overdue, sizeof g_start_up_overdue,
                                   "%s: cannot start: the start-up has not ended after %u s\n",
                                   kProgramName, seconds);
  g_start_up_overdue_length =
      length > 0 ? std::min(static_cast<std::size_t>(length), sizeof g_start_up_overdue - 1) : 0;
  g_start_up_limited = 1;
  alarm(seconds);
}

void EndStartUpLimit() {
  if (g_start_up_limited == 0) return;
  g_start_up_limited = 0;
  alarm(0);
}

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  if (g_instance_exists) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
  if (!g_signals_taken) {
    TakeQuitSignals(&g_previous, &g_previous_alarm);
    took_signals_ = true;
  }
  g_instance_exists = true;
  installed_ = true;
}

QuitSignals::~QuitSignals() {
  if (installed_) {
    StopListening();
    if (took_signals_) {
      for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        sigaction(kQuitSignals[i], &g_previous[i], nullptr);
      }
      alarm(0);
      g_quit_requested = 0;
      sigaction(SIGALRM, &g_previous_alarm, nullptr);
      g_signals_taken = false;
    }
    g_instance_exists = false;
  }
  notifier_.reset();
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void QuitSignals::Listen() {
  if (!installed_) return;
  // Queued: it runs when a loop takes events, not while the start-up still runs.
  QMetaObject::invokeMethod(
      this, [this] { g_write_fd = write_fd_; }, Qt::QueuedConnection);
}

void QuitSignals::StopListening() {
  if (!installed_) return;
  // A Listen still queued must not start listening afterwards.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  g_write_fd = -1;
}

bool QuitSignals::Listening() const {
  return installed_ && g_write_fd == write_fd_;
}

void QuitSignals::Drain() {
  unsigned char buffer[64];
  int last = 0;
  for (;;) {
    const ssize_t n = read(read_fd_, buffer, sizeof buffer);
    if (n > 0) {
      last = buffer[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (last != 0 && on_signal_) on_signal_(last);
}

}  // namespace jtx
