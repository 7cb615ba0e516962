#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fieldbus/address.h"
#include "fieldbus/plant_link.h"
#include "fieldbus/register_map.h"
#include "fieldbus/server.h"
#include "plant/plant.h"
#include "tasks/plant_tasks.h"

namespace jtx {

// The plant's side of the Modbus server, for whoever runs the tasks (the window, the real-time
// simulator): told of the runs as an observer of the tasks, it publishes what each run left, and
// what a changed target text says. Everything but the constructor's wake is called on the
// plant's thread.
class PlantBus : public RunObserver {
 public:
  // Listens at once; nothing and `error` when the address cannot be had.
  static std::unique_ptr<PlantBus> Listen(const BusAddress& address, std::string& error,
                                          ServerLimits limits = {});
  ~PlantBus() override;

  // Publishes the plant as it is and starts serving it. `wake` is called from the server's
  // threads when writes wait: it must make the plant's thread call ApplyWrites soon.
  void Start(const PlantObjects& plant, std::function<void()> wake);
  void Stop();

  // A run's result becomes readable when it ends.
  void BeforeRun(std::size_t) override {}
  void RunFailed(std::size_t task, const std::exception_ptr&) override { RunDone(task, true); }
  void AfterRun(std::size_t task) override { RunDone(task, false); }

  // Applies the writes waiting to the target texts, with the separator in use, exactly as if
  // they were typed. Returns how many requests were applied.
  std::size_t ApplyWrites(const std::array<TextValue*, 3>& targets);

  std::uint16_t Port() const { return server_->Port(); }

 private:
  explicit PlantBus(std::unique_ptr<ModbusServer> server) : server_(std::move(server)) {}
  void RunDone(std::size_t task, bool failed);
  void Publish();

  std::unique_ptr<ModbusServer> server_;
  RegisterSnapshot snapshot_;
  WriteRelay writes_;
  const PlantObjects* plant_ = nullptr;
  std::vector<ChangeNotice::Subscription> targets_;
  std::array<bool, 3> failed_{};
};

}  // namespace jtx
