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

void PlantBus::Start(const PlantObjects& plant, std::function<void()> wake) {
  plant_ = &plant;
  // A target typed, written or scheduled reads back at once: a written one before its writer
  // is answered.
  for (const TargetText* target : plant.targets) {
    targets_.push_back(target->Changes().Listen([this] { Publish(); }));
  }
  Publish();
  writes_.SetWake(std::move(wake));
  server_->Start(snapshot_, writes_);
}

void PlantBus::Stop() {
  server_->Stop();
  targets_.clear();
}

void PlantBus::RunDone(std::size_t task, bool failed) {
  if (task < failed_.size()) failed_[task] = failed;
  Publish();
}

void PlantBus::Publish() {
  if (plant_ != nullptr) snapshot_.Publish(ImageOf(*plant_, failed_));
}

std::size_t PlantBus::ApplyWrites(const std::array<TextValue*, 3>& targets) {
  const DecimalSeparator separator = plant_->format->Separator();
  return writes_.Drain([&](const TargetWrite& write) {
    targets[static_cast<std::size_t>(write.branch)]->SetText(TargetTextOf(write, separator));
  });
}

}  // namespace jtx
