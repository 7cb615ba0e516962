#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "fieldbus/address.h"
#include "fieldbus/plant_link.h"
#include "fieldbus/register_map.h"
#include "fieldbus/server.h"
#include "plant/plant.h"

namespace jtx {

// The plant's side of the Modbus server, for whoever runs the tasks (the window, the real-time
// simulator). Everything but the constructor's wake is called on the plant's thread.
class PlantBus {
 public:
  // Listens at once; nothing and `error` when the address cannot be had.
  static std::unique_ptr<PlantBus> Listen(const BusAddress& address, std::string& error,
                                          ServerLimits limits = {});

  // Publishes the plant as it is and starts serving it. `wake` is called from the server's
  // threads when writes wait: it must make the plant's thread call ApplyWrites soon.
  void Start(const PlantObjects& plant, std::function<void()> wake);
  void Stop();

  // After every run of a task (its index in kPlantTasks): the run's result becomes readable.
  void RunDone(std::size_t task, bool failed);
  // After anything else that changed the plant (a target typed or set).
  void Publish();
  // Applies the writes waiting to the target texts, with the separator in use, exactly as if
  // they were typed, and publishes. Returns how many requests were applied.
  std::size_t ApplyWrites(const std::array<TextValue*, 3>& targets);

  std::uint16_t Port() const { return server_->Port(); }

 private:
  explicit PlantBus(std::unique_ptr<ModbusServer> server) : server_(std::move(server)) {}

  std::unique_ptr<ModbusServer> server_;
  RegisterSnapshot snapshot_;
  WriteRelay writes_;
  PlantImager imager_;
  const PlantObjects* plant_ = nullptr;
  std::array<bool, 3> failed_{};
};

}  // namespace jtx
