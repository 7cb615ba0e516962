/*
 * Joins a Modbus server to a plant that lives on one thread. An image of the plant goes into the
 * snapshot after each run and when a target text changes, and the server is started with that
 * snapshot. Writes come back through the relay, whose wake must get the plant's thread to call
 * ApplyWrites, and Apply carries them out between the two listeners. Start has to come before any
 * write is applied, since Apply uses the plant stored there.
 */
#include "fieldbus/plant_bus.h"

#include <utility>

#include "fieldbus/target_text.h"

namespace jtx {

std::unique_ptr<PlantBus> PlantBus::Listen(const BusAddress& address, std::string& error,
                                           ServerLimits limits) {
  auto server = ModbusServer::Listen(address, error, limits);
  if (!server) return nullptr;
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<PlantBus>(new PlantBus(std::move(server)));
}

PlantBus::~PlantBus() = default;

void PlantBus::Start(const PlantObjects& plant, std::function<void()> wake, BusOptions options,
                     BusPlant writable, Clock now) {
  plant_ = &plant;
  writable_ = writable;
  now_ = std::move(now);
  // Only what the map offers may be written.
  if (!options.instructor) writable_.faults = nullptr;
  // Later checks go by the null pointer: Apply refuses such writes, and the watchdog in BeforeRun
  // has nothing to do.
  if (!options.outside_control) writable_.outside = nullptr;
  // A target typed, written or scheduled reads back at once: a written one before its writer
  // is answered.
  for (const TargetText* target : plant.targets) {
    targets_.push_back(target->Changes().Listen([this] { Publish(); }));
  }
  // The image and the wake are in place before the server starts, so even a first read finds the
  // plant's present state.
  Publish();
  writes_.SetWake(std::move(wake));
  server_->Start(snapshot_, writes_, options);
}

void PlantBus::Stop() {
  server_->Stop();
  targets_.clear();
}

void PlantBus::BeforeRun(std::size_t) {
  if (writable_.outside == nullptr) return;
  const auto now = now_();
  bool changed = false;
  for (std::size_t i = 0; i < 3; ++i) {
    // Checked only before a run, and strictly: a branch last written at second 100 is still held
    // at 110 and goes back at the first run after that.
    if (writable_.outside->external[i] && now - last_outside_write_[i] > kOutsideWatchdog) {
      writable_.outside->external[i] = false;
      changed = true;
      // The hand-back is reported in the form of a client's write, so the listener needs no second
      // path for it.
      BusWrite back;
      back.kind = BusWrite::Kind::kOutside;
      back.index = i;
      back.on = false;
      if (after_) after_(back, "watchdog", true);
    }
  }
  if (changed) Publish();
}

void PlantBus::RunDone(std::size_t task, bool failed) {
  // A later good run clears the flag. A task numbered 3 or higher has no flag, but its run is
  // still published.
  if (task < failed_.size()) failed_[task] = failed;
  Publish();
}

void PlantBus::Publish() {
  if (plant_ != nullptr) snapshot_.Publish(ImageOf(*plant_, failed_));
}

bool PlantBus::Apply(const BusWrite& write, const std::array<TextValue*, 3>& targets) {
  bool applied = true;
  switch (write.kind) {
    case BusWrite::Kind::kTarget:
      targets[static_cast<std::size_t>(write.target.branch)]->SetText(
          TargetTextOf(write.target, plant_->format->Separator()));
      // Leaves out the common Publish below, because the change listeners registered in Start do
      // it.
      return true;
    case BusWrite::Kind::kFaultSwitch:
      if (writable_.faults == nullptr) return false;
      applied = SwitchFault(*plant_, {write.fault, write.index, write.on,
                                      writable_.faults->Magnitude(write.fault, write.index)});
      break;
    case BusWrite::Kind::kMagnitude:
      if (writable_.faults == nullptr) return false;
      applied = writable_.faults->SetMagnitude(write.fault, write.index, write.magnitude);
      break;
    case BusWrite::Kind::kOutside:
      if (writable_.outside == nullptr) return false;
      writable_.outside->external[write.index] = write.on;
      // Without this stamp a branch just taken over could still carry an old time and be given
      // back at the next run.
      last_outside_write_[write.index] = now_();
      break;
    case BusWrite::Kind::kOpening:
      // Only of a valve driven from outside: one given back since the request came is left alone.
      if (writable_.outside == nullptr || !writable_.outside->external[write.index]) return false;
      DriveValve(*plant_, static_cast<int>(write.index), write.opening);
      // Each opening renews the hold, so a client need not repeat the mode.
      last_outside_write_[write.index] = now_();
      break;
  }
  Publish();
  return applied;
}

std::size_t PlantBus::ApplyWrites(const std::array<TextValue*, 3>& targets) {
  // Drain holds the relay's lock during these calls, so neither listener may call back into
  // ApplyWrites. A refusal reaches only the second listener; the request still counts as applied.
  return writes_.Drain([&](const BusWrite& write, std::string_view peer) {
    if (before_) before_(write, peer);
    const bool applied = Apply(write, targets);
    if (after_) after_(write, peer, applied);
  });
}

std::optional<JournalEvent> JournalEventOf(const BusWrite& write, std::string_view peer) {
  JournalEvent event;
  event.source = peer == "watchdog" ? std::string(peer) : "modbus " + std::string(peer);
  event.index = write.index;
  switch (write.kind) {
    case BusWrite::Kind::kTarget:
      return std::nullopt;
    case BusWrite::Kind::kFaultSwitch:
      event.kind = JournalEvent::Kind::kFault;
      // The 0 holds the place until JournalTheBus puts in the magnitude the bus reports.
      event.fault = {write.fault, write.index, write.on, 0};
      break;
    case BusWrite::Kind::kMagnitude:
      event.kind = JournalEvent::Kind::kMagnitude;
      event.fault.kind = write.fault;
      event.fault.index = write.index;
      event.magnitude = write.magnitude;
      break;
    case BusWrite::Kind::kOutside:
      event.kind = JournalEvent::Kind::kOutside;
      event.on = write.on;
      break;
    case BusWrite::Kind::kOpening:
      event.kind = JournalEvent::Kind::kOpening;
      event.opening = write.opening;
      break;
  }
  return event;
}

// Replaces the listeners set before. The new ones keep references, so the journal must outlive
// their use.
void JournalTheBus(PlantBus& bus, JournalRecording& journal) {
  bus.SetWriteListeners(
      [&journal](const BusWrite& write, std::string_view peer) {
        // The text changes while the write is applied, so its source must be named beforehand.
        if (write.kind == BusWrite::Kind::kTarget)
          journal.ExpectSource("modbus " + std::string(peer));
      },
      [&journal, &bus](const BusWrite& write, std::string_view peer, bool applied) {
        if (!applied) return;
        auto event = JournalEventOf(write, peer);
        if (!event) return;
        // A fault switched on takes the magnitude it had been given.
        if (event->kind == JournalEvent::Kind::kFault)
          event->fault.magnitude = bus.MagnitudeOf(write);
        journal.Event(*event);
      });
}

}  // namespace jtx
