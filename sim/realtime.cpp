/*
 * Runs the plant's tasks on the wall clock and writes rows until the end time, a stop signal or a
 * failed write. Each pass of the main loop finds the earliest of the next target change, the next
 * run and the next sample, and either sleeps until then or handles that one event. The signal
 * handler and the Modbus side only wake the sleep through descriptors; client writes are applied
 * on the loop's own thread.
 */
#include "sim/realtime.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fieldbus/plant_bus.h"
#include "history/row.h"
#include "history/row_writer.h"
#include "plant/plant.h"
#include "sim/output.h"
#include "tasks/plant_tasks.h"
#include "tasks/report.h"
#include "tasks/wall_clock.h"

namespace jtx {
namespace {

// Stands for "no such event". As the largest time it loses in std::min, so absent changes, samples
// or ends need no special case.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::int64_t MillisToMicros(std::uint64_t ms) {
  // Saturates instead of overflowing: 1500 ms gives 1500000, anything above 9223372036854775 ms
  // gives kNever.
  return ms > static_cast<std::uint64_t>(kNever / 1000) ? kNever
                                                        : static_cast<std::int64_t>(ms) * 1000;
}

// The flag is what ends the run; the byte in the pipe only wakes the wait.
volatile std::sig_atomic_t g_stop_requested = 0;
int g_stop_fd = -1;

extern "C" void OnStopSignal(int) {
  g_stop_requested = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_stop_fd, &byte, 1);
}

// SIGINT and SIGTERM end the run after the row in progress; the wait for the next run wakes up
// through a pipe. The previous handling comes back at the end.
class StopSignals {
 public:
  StopSignals() {
    // With -1 poll skips the entry and the handler's write fails, so stopping then rests on the
    // flag alone.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    // Flag and descriptor are set before the handlers go in, since a signal may arrive right after
    // sigaction.
    g_stop_requested = 0;
    g_stop_fd = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_[0]);
    sigaction(SIGTERM, &action, &previous_[1]);
  }
  ~StopSignals() {
    // The old handling returns before the pipe is closed; otherwise a late signal could write to a
    // closed or reused descriptor.
    sigaction(SIGINT, &previous_[0], nullptr);
    sigaction(SIGTERM, &previous_[1], nullptr);
    g_stop_fd = -1;
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int ReadFd() const { return fds_[0]; }
  bool Requested() const { return g_stop_requested != 0; }

 private:
  int fds_[2];
  struct sigaction previous_[2];
};

// Keeps the text of the last failed run.
class ReportRecorder : public ExceptionHandler {
 public:
  void HandleException(TTimer&, const std::exception_ptr& error) override {
    last = ReportText(error);
  }
  std::string last;
};

void Drain(int fd) {
  char buffer[64];
  // Ends when a read fails for lack of data, so the descriptor must be non-blocking. An eventfd
  // needs a buffer of at least 8 bytes, and one read resets it.
  while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int RunRealtime(const SimOptions& options, DecimalSeparator separator, int out_fd, std::FILE* err) {
  std::unique_ptr<PlantBus> bus;
  int wake_fd = -1;
  if (options.modbus) {
    std::string error;
    bus = PlantBus::Listen(*options.modbus, error);
    if (!bus) {
      std::fprintf(err, "jtx-topeni-sim: %s\n", error.c_str());
      return 1;
    }
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  const StopSignals signals;

  WallClock clock(options.speed);
  ReportRecorder reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (int i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);
  const std::array<TextValue*, 3> targets{&plant.targets[0], &plant.targets[1], &plant.targets[2]};

  std::optional<std::size_t> ran;
  PlantObjects objects;
  PlantTimers::Handlers handlers;
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    // `objects` is captured by reference because it is still empty here: Bind fills it from the
    // timers' controllers, and the timers need these handlers first. `i` is copied, as it changes
    // with the loop.
    handlers[i] = [&ran, &objects, i](TTimer&) {
      ran = i;
      kPlantTasks[i].run(objects);
    };
  }
  const PlantTimers timers(clock, reports, std::move(handlers));
  objects = plant.Bind(timers.Controllers());

  WriteResult result = WriteResult::kWritten;
  RowWriter writer(options.format, options.with_targets, [out_fd, &result](std::string_view chunk) {
    // The first failure sticks: later chunks are not written, and the main loop sees `result` and
    // stops.
    if (result == WriteResult::kWritten) result = WriteAll(out_fd, chunk);
    return result == WriteResult::kWritten;
  });
  writer.Header();
  writer.Flush();

  if (bus) {
    bus->Start(objects, [wake_fd] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
    });
  }
  // Waits for the signal pipe and the writes of Modbus clients, at most `wait` (none: forever).
  auto wait_for_events = [&](std::optional<std::chrono::nanoseconds> wait) {
    pollfd fds[2] = {{signals.ReadFd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    timespec timeout{};
    if (wait) {
      timeout.tv_sec = static_cast<time_t>(wait->count() / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait->count() % 1000000000);
    }
    // A timeout and an interrupting signal both return here; the caller works out the times and
    // checks the stop flag afresh.
    if (ppoll(fds, bus ? 2 : 1, wait ? &timeout : nullptr, nullptr) <= 0) return;
    if (fds[0].revents & POLLIN) Drain(signals.ReadFd());
    if (bus && (fds[1].revents & POLLIN)) {
      Drain(wake_fd);
      bus->ApplyWrites(targets);
    }
  };

  const std::int64_t end = options.duration_given ? MillisToMicros(options.duration_ms) : kNever;
  const std::int64_t sample = options.sample_ms ? MillisToMicros(*options.sample_ms) : kNever;
  std::size_t next_change = 0;
  std::int64_t next_sample = options.sample_ms ? 0 : kNever;
  std::string report_since_sample;

  while (result == WriteResult::kWritten && !signals.Requested()) {
    const std::int64_t now = clock.NowUs();
    const std::int64_t change_at = next_change < options.changes.size()
                                       ? MillisToMicros(options.changes[next_change].at_ms)
                                       : kNever;
    const std::int64_t tick_at = clock.NextDueUs().value_or(kNever);
    const std::int64_t first = std::min({change_at, tick_at, next_sample});
    // Every run due at or before the end is made; then the run ends with the end.
    if (first > end && now >= end) break;
    const std::int64_t until = std::min(first, end);
    if (until > now) {
      // A wake-up may come early, through a signal or a client's write, so nothing is assumed due
      // afterwards and the loop starts over.
      wait_for_events(until == kNever ? std::nullopt : std::optional(clock.WallTimeUntil(until)));
      continue;
    }
    // At one moment: target changes first, then the runs, then the sample of their result.
    if (change_at <= tick_at && change_at <= next_sample) {
      // One event is handled per pass. Moving the index on lets the next pass find a further
      // change, or the run, of the same moment.
      const TargetChange& change = options.changes[next_change++];
      plant.targets[change.branch].SetText(change.text);
      if (bus) bus->Publish();
    } else if (tick_at <= next_sample) {
      reports.last.clear();
      ran.reset();
      const auto at = clock.RunDue();
      if (ran) {
        const bool failed = !reports.last.empty();
        // A later run that succeeds does not clear this text, so a failure between two samples
        // still shows in the next sample's row.
        if (failed) report_since_sample = reports.last;
        if (bus) bus->RunDone(*ran, failed);
        if (!options.sample_ms) {
          writer.Row(RowOf(objects, static_cast<std::uint64_t>(*at / 1000), timers[*ran].Name(),
                           reports.last));
          writer.Flush();
        }
      }
    } else {
      // The row carries the planned time, not the current one, so a late sample still shows an
      // exact multiple of the interval.
      writer.Row(RowOf(objects, static_cast<std::uint64_t>(next_sample / 1000), "sample",
                       report_since_sample));
      writer.Flush();
      report_since_sample.clear();
      // Counts on from the planned time, so missed samples are made up one by one. Near the top of
      // the range it turns into kNever instead of overflowing.
      next_sample = next_sample > kNever - sample ? kNever : next_sample + sample;
    }
    // Writes of clients are taken between runs too, when the plant is busy at a high speed.
    if (bus) wait_for_events(std::chrono::nanoseconds(0));
  }
  // The bus must stop before the descriptor is closed, because its callback writes to it.
  if (bus) bus->Stop();
  if (wake_fd >= 0) close(wake_fd);
  switch (result) {
    case WriteResult::kWritten:
      return 0;
    // A reader that closed the pipe gets the exit code 1 but no message, unlike a real write
    // error.
    case WriteResult::kReaderGone:
      return 1;
    case WriteResult::kFailed:
      break;
  }
  std::fprintf(err, "jtx-topeni-sim: could not write the output\n");
  return 1;
}

}  // namespace jtx
