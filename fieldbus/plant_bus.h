#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fieldbus/address.h"
#include "fieldbus/plant_link.h"
#include "fieldbus/register_map.h"
#include "fieldbus/server.h"
#include "journal/journal.h"
#include "plant/plant.h"
#include "tasks/plant_tasks.h"

namespace jtx {

class PlantBus;

// What a bus may change of the plant beyond its target texts: an instructor's faults (the plant
// must carry them), and the valves of branches driven from outside.
struct BusPlant {
  std::array<TextValue*, 3> targets{};
  PlantFaults* faults = nullptr;      // with an instructor
  OutsideControl* outside = nullptr;  // with outside control
};

// A write as its journal has it, when it changed anything but a target's text, which the journal
// hears from the text itself.
std::optional<JournalEvent> JournalEventOf(const BusWrite& write, std::string_view peer);

// The journal of a bus's writes: each with the client that sent it.
void JournalTheBus(PlantBus& bus, JournalRecording& journal);

// The plant's side of the Modbus server, for whoever runs the tasks (the window, the real-time
// simulator): told of the runs as an observer of the tasks, it publishes what each run left, and
// what a changed target text says. Everything but the constructor's wake is called on the
// plant's thread.
class PlantBus : public RunObserver {
 public:
  // A branch driven from outside goes back to its own controller when no client has written its
  // mode or its opening for this long (of the wall clock): a client that is gone leaves the valve
  // where it was, and the plant in the hands of its own controllers.
  static constexpr std::chrono::seconds kOutsideWatchdog{10};
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Listens at once; nothing and `error` when the address cannot be had.
  static std::unique_ptr<PlantBus> Listen(const BusAddress& address, std::string& error,
                                          ServerLimits limits = {});
  ~PlantBus() override;

  // Publishes the plant as it is and starts serving the map of `options`. `wake` is called from
  // the server's threads when writes wait: it must make the plant's thread call ApplyWrites soon.
  // `writable` is what the writes may change; it stays the caller's. `now` is the watchdog's clock.
  void Start(const PlantObjects& plant, std::function<void()> wake, BusOptions options = {},
             BusPlant writable = {}, Clock now = &std::chrono::steady_clock::now);
  void Stop();

  // A run's result becomes readable when it ends; a branch whose outside controller is gone is
  // given back to its own controller before the run.
  void BeforeRun(std::size_t) override;
  void RunFailed(std::size_t task, const std::exception_ptr&) override { RunDone(task, true); }
  void AfterRun(std::size_t task) override { RunDone(task, false); }

  // Applies the writes waiting, with the separator in use: a target's text exactly as if typed, a
  // fault switched or its magnitude set, a valve given to outside control or back, an opening set.
  // Returns how many requests were applied.
  std::size_t ApplyWrites(const std::array<TextValue*, 3>& targets);
  // Who hears of each write, with the client that sent it ("watchdog" for a branch given back by
  // the plant): before it is applied, and after, with whether it changed anything it could.
  using WriteHeard = std::function<void(const BusWrite&, std::string_view peer)>;
  using WriteDone = std::function<void(const BusWrite&, std::string_view peer, bool applied)>;
  void SetWriteListeners(WriteHeard before, WriteDone after) {
    before_ = std::move(before);
    after_ = std::move(after);
  }

  std::uint16_t Port() const { return server_->Port(); }
  // The magnitude of the fault a write concerns, as the plant holds it now.
  double MagnitudeOf(const BusWrite& write) const {
    return writable_.faults != nullptr ? writable_.faults->Magnitude(write.fault, write.index) : 0;
  }

 private:
  explicit PlantBus(std::unique_ptr<ModbusServer> server) : server_(std::move(server)) {}
  void RunDone(std::size_t task, bool failed);
  void Publish();
  bool Apply(const BusWrite& write, const std::array<TextValue*, 3>& targets);

  std::unique_ptr<ModbusServer> server_;
  RegisterSnapshot snapshot_;
  WriteRelay writes_;
  const PlantObjects* plant_ = nullptr;
  BusPlant writable_;
  Clock now_;
  std::array<std::chrono::steady_clock::time_point, 3> last_outside_write_{};
  WriteHeard before_;
  WriteDone after_;
  std::vector<ChangeNotice::Subscription> targets_;
  std::array<bool, 3> failed_{};
};

}  // namespace jtx
