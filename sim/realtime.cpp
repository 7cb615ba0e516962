#include "sim/realtime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "fieldbus/plant_bus.h"
#include "journal/journal.h"
#include "plant/plant.h"
#include "rows/row_writer.h"
#include "sim/output.h"
#include "sim/run_loop.h"
#include "sim/stop_signals.h"
#include "tasks/plant_tasks.h"
#include "tasks/wall_clock.h"

namespace jtx {
namespace {

// The plant time the loop works in: one reading of the wall clock for each of its steps, so that
// the samples, the runs and the writes the journal keeps agree on the millisecond each belongs to.
class Moment {
 public:
  explicit Moment(const WallClock& clock) : clock_(clock) {}
  void Take() { us_ = clock_.NowUs(); }
  std::int64_t Us() const { return us_; }
  std::uint64_t Ms() const { return static_cast<std::uint64_t>(us_ / 1000); }

 private:
  const WallClock& clock_;
  std::int64_t us_ = 0;
};

// What comes from outside while the plant runs: the stop signals and the writes of Modbus clients.
class RealtimeEvents : public LoopEvents {
 public:
  RealtimeEvents(const StopSignals& signals, PlantBus* bus, PlainPlant& plant, Moment& moment)
      : signals_(signals), bus_(bus), moment_(moment) {
    for (std::size_t i = 0; i < 3; ++i) targets_[i] = &plant.targets[i];
    if (bus_ != nullptr) wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~RealtimeEvents() override {
    if (wake_fd_ >= 0) close(wake_fd_);
  }
  RealtimeEvents(const RealtimeEvents&) = delete;
  RealtimeEvents& operator=(const RealtimeEvents&) = delete;

  // Called from the server's threads when writes wait.
  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  }

  bool StopRequested() const override { return signals_.Requested(); }
  void SetJournal(JournalRecording* journal) { journal_ = journal; }
  // What the options make happen, in the journal with where it came from.
  void Applying(const LessonEvent& event) override {
    if (journal_ == nullptr) return;
    const char* source = event.from_options ? "option" : "lesson";
    if (event.is_target) {
      journal_->ExpectSource(source);
      return;
    }
    JournalEvent fault;
    fault.kind = JournalEvent::Kind::kFault;
    fault.fault = event.fault;
    fault.index = event.fault.index;
    fault.source = source;
    journal_->Event(fault);
  }
  void Ended(std::uint64_t now_ms, std::uint64_t sampled_to_ms) override {
    if (journal_ == nullptr) return;
    JournalEvent end;
    end.kind = JournalEvent::Kind::kEnd;
    end.until_ms = sampled_to_ms;
    journal_->EventAt(now_ms, end);
  }
  // Writes of clients are taken between runs too, when the plant is busy at a high speed.
  void BetweenSteps() override {
    if (bus_ != nullptr) Wait(std::chrono::nanoseconds(0));
  }

  // Waits for a signal or the writes of Modbus clients, at most `wait` (none: for ever).
  void Wait(std::optional<std::chrono::nanoseconds> wait) {
    pollfd fds[2] = {{signals_.ReadFd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    timespec timeout{};
    if (wait) {
      timeout.tv_sec = static_cast<time_t>(wait->count() / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait->count() % 1000000000);
    }
    if (ppoll(fds, bus_ != nullptr ? 2 : 1, wait ? &timeout : nullptr, nullptr) <= 0) return;
    if (fds[0].revents & POLLIN) signals_.Drain();
    if (bus_ != nullptr && (fds[1].revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read_bytes = read(wake_fd_, &count, sizeof count);
      moment_.Take();
      if (before_change) before_change();
      bus_->ApplyWrites(targets_);
    }
  }

 private:
  const StopSignals& signals_;
  PlantBus* bus_;
  Moment& moment_;
  JournalRecording* journal_ = nullptr;
  std::array<TextValue*, 3> targets_{};
  int wake_fd_ = -1;
};

// The wall clock as the loop sees it, in plant microseconds; a wait listens for the events.
class WallTime {
 public:
  using Time = std::int64_t;
  WallTime(WallClock& clock, RealtimeEvents& events, Moment& moment)
      : clock_(clock), events_(events), moment_(moment) {}

  static constexpr Time Never() { return std::numeric_limits<Time>::max(); }
  static constexpr bool kRunsLate = true;
  void Latch() { moment_.Take(); }
  std::uint64_t NowMs() const { return moment_.Ms(); }
  Time FromMs(std::uint64_t ms) const {
    return ms > static_cast<std::uint64_t>(Never() / 1000) ? Never() : static_cast<Time>(ms) * 1000;
  }
  std::uint64_t ToMs(Time t) const { return static_cast<std::uint64_t>(t / 1000); }
  Time NextDue() const { return clock_.NextDueUs().value_or(Never()); }
  bool Reached(Time t) const { return moment_.Us() >= t; }
  void WaitUntil(Time t) {
    events_.Wait(t == Never() ? std::nullopt : std::optional(clock_.WallTimeUntil(t)));
  }
  void RunNext() {
    if (const auto at = clock_.RunDue(moment_.Us())) last_run_at_ = *at;
  }
  Time LastRunAt() const { return last_run_at_; }
  const TTimer& LastFired() const { return *clock_.LastFired(); }

 private:
  WallClock& clock_;
  RealtimeEvents& events_;
  Moment& moment_;
  Time last_run_at_ = 0;
};

}  // namespace

int RunRealtime(const SimOptions& options, DecimalSeparator separator, int out_fd, std::FILE* err) {
  std::unique_ptr<PlantBus> bus;
  if (options.modbus) {
    std::string error;
    bus = PlantBus::Listen(*options.modbus, error);
    if (!bus) {
      std::fprintf(err, "jtx-topeni-sim: %s\n", error.c_str());
      return 1;
    }
  }
  const StopSignals signals;

  WallClock clock(options.speed);
  const auto started = std::chrono::system_clock::now();
  ReportKeeper reports;
  PlainPlant plant;
  plant.format.SetSeparator(separator);
  for (std::size_t i = 0; i < 3; ++i) plant.targets[i].SetText(options.targets[i]);
  PlantFaults faults(options.seed);
  if (options.faulty) plant.SetFaults(&faults);
  OutsideControl outside;
  if (options.external_control) plant.SetOutside(&outside);
  PlantTimers timers(clock, reports, plant.Objects().periods, PlantTimers::Rules(plant.Objects()));
  Moment moment(clock);
  RealtimeEvents events(signals, bus.get(), plant, moment);

  WriteStatus status;
  RowWriter writer(options.format, RowGroups{options.with_targets, options.with_faults},
                   [out_fd, &status](std::string_view chunk) {
                     if (status.result == WriteResult::kWritten) status = WriteAll(out_fd, chunk);
                     return status.result == WriteResult::kWritten;
                   });
  writer.Header();
  writer.Flush();

  if (bus) {
    timers.AddObserver(bus.get());
    bus->Start(
        plant.Objects(), [&events] { events.Wake(); },
        BusOptions{options.instructor, options.external_control},
        BusPlant{{&plant.targets[0], &plant.targets[1], &plant.targets[2]},
                 options.faulty ? &faults : nullptr,
                 &outside});
  }

  // The journal, when asked for; one that cannot be written says so and the plant goes on. It
  // hears of a run after the bus, whose watchdog may change the plant before it.
  std::unique_ptr<JournalWriter> journal_file;
  std::unique_ptr<JournalRecording> journal;
  if (options.journal) {
    JournalHeader header;
    header.program = std::string("jtx-topeni-sim ") + JTX_VERSION;
    header.separator = separator;
    header.started = JournalTimeText(
        std::chrono::duration_cast<std::chrono::milliseconds>(started.time_since_epoch()).count());
    header.targets = options.targets;
    header.seed = options.seed;
    header.faulty = options.faulty;
    header.outside = options.external_control;
    if (options.duration_given) header.duration_ms = options.duration_ms;
    std::string error;
    journal_file = JournalWriter::Open(
        *options.journal, header,
        [err](const std::string& reason, int) {
          std::fprintf(err, "jtx-topeni-sim: %s\n", reason.c_str());
        },
        error);
    if (journal_file) {
      journal = std::make_unique<JournalRecording>(*journal_file, plant.Objects(),
                                                   [&moment] { return moment.Ms(); });
      journal->SetDefaultSource("option");
      timers.AddObserver(journal.get());
      if (bus) JournalTheBus(*bus, *journal);
      events.SetJournal(journal.get());
    } else {
      std::fprintf(err, "jtx-topeni-sim: %s\n", error.c_str());
    }
  }

  WallTime time(clock, events, moment);
  RunLoop<WallTime>(time, options, plant, reports, writer, events).Run(true);
  if (bus) {
    bus->Stop();
    timers.RemoveObserver(bus.get());
  }
  if (journal) timers.RemoveObserver(journal.get());
  switch (status.result) {
    case WriteResult::kWritten:
      return 0;
    case WriteResult::kReaderGone:
      return 1;
    case WriteResult::kFailed:
      break;
  }
  std::fprintf(err, "jtx-topeni-sim: %s\n", WriteFailure(status).c_str());
  return 1;
}

}  // namespace jtx
