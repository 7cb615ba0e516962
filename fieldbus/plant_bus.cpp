#include "fieldbus/plant_bus.h"

#include <utility>

#include "fieldbus/target_text.h"

namespace jtx {

std::unique_ptr<PlantBus> PlantBus::Listen(const BusAddress& address, std::string& error,
                                           ServerLimits limits) {
  auto server = ModbusServer::Listen(address, error, limits);
  if (!server) return nullptr;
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
  if (!options.outside_control) writable_.outside = nullptr;
  // A target typed, written or scheduled reads back at once: a written one before its writer
  // is answered.
  for (const TargetText* target : plant.targets) {
    targets_.push_back(target->Changes().Listen([this] { Publish(); }));
  }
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
    if (writable_.outside->external[i] && now - last_outside_write_[i] > kOutsideWatchdog) {
      writable_.outside->external[i] = false;
      changed = true;
      BusWrite back;
      back.kind = BusWrite::Kind::kOutside;
      back.index = i;
      back.on = false;
      if (told_) told_(back, "watchdog");
    }
  }
  if (changed) Publish();
}

void PlantBus::RunDone(std::size_t task, bool failed) {
  if (task < failed_.size()) failed_[task] = failed;
  Publish();
}

void PlantBus::Publish() {
  if (plant_ != nullptr) snapshot_.Publish(ImageOf(*plant_, failed_));
}

void PlantBus::Apply(const BusWrite& write, const std::array<TextValue*, 3>& targets) {
  switch (write.kind) {
    case BusWrite::Kind::kTarget:
      targets[static_cast<std::size_t>(write.target.branch)]->SetText(
          TargetTextOf(write.target, plant_->format->Separator()));
      return;
    case BusWrite::Kind::kFaultSwitch:
      if (writable_.faults == nullptr) return;
      writable_.faults->Switch({write.fault, write.index, write.on,
                                writable_.faults->Magnitude(write.fault, write.index)},
                               *plant_->offsets[write.index]);
      break;
    case BusWrite::Kind::kMagnitude:
      if (writable_.faults == nullptr) return;
      writable_.faults->SetMagnitude(write.fault, write.index, write.magnitude);
      break;
    case BusWrite::Kind::kOutside:
      if (writable_.outside == nullptr) return;
      writable_.outside->external[write.index] = write.on;
      last_outside_write_[write.index] = now_();
      break;
    case BusWrite::Kind::kOpening:
      // Only of a valve driven from outside: one given back since the request came is left alone.
      if (writable_.outside == nullptr || !writable_.outside->external[write.index]) return;
      DriveValve(*plant_, static_cast<int>(write.index), write.opening);
      last_outside_write_[write.index] = now_();
      break;
  }
  Publish();
}

std::size_t PlantBus::ApplyWrites(const std::array<TextValue*, 3>& targets) {
  return writes_.Drain([&](const BusWrite& write, std::string_view peer) {
    Apply(write, targets);
    if (told_) told_(write, peer);
  });
}

}  // namespace jtx
