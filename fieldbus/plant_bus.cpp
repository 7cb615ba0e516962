/*
 * Joins the plant's thread to the Modbus server: register images go out through the snapshot,
 * target writes come in through the relay. Start must precede ApplyWrites, which uses the plant
 * pointer unchecked.
 */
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

void PlantBus::Start(const PlantObjects& plant, std::function<void()> wake) {
  plant_ = &plant;
  // An image and the wake function must be in place before the server's threads can ask for
  // either.
  Publish();
  writes_.SetWake(std::move(wake));
  server_->Start(snapshot_, writes_);
}

void PlantBus::Stop() {
  server_->Stop();
}

void PlantBus::RunDone(std::size_t task, bool failed) {
  if (task < failed_.size()) failed_[task] = failed;
  Publish();
}

void PlantBus::Publish() {
  // Before Start there is no plant, so RunDone merely records its flag.
  if (plant_ != nullptr) snapshot_.Publish(imager_.Take(*plant_, failed_));
}

std::size_t PlantBus::ApplyWrites(const std::array<TextValue*, 3>& targets) {
  const DecimalSeparator separator = plant_->format->Separator();
  const std::size_t applied = writes_.Drain([&](const TargetWrite& write) {
    // The branch is used as an index unchecked, so it must be 0..2.
    targets[static_cast<std::size_t>(write.branch)]->SetText(TargetTextOf(write, separator));
  });
  if (applied > 0) Publish();
  return applied;
}

}  // namespace jtx
