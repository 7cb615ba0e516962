#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "plant/plant.h"
#include "tasks/timer.h"

namespace jtx {

// One of the periodic tasks that drive the plant.
struct PlantTask {
  std::string_view name;  // of its timer
  // Given at start to a task whose rule requests none; none keeps TTimer's default. The valve
  // controllers start with the periods of their branches as the plant holds them.
  std::optional<std::uint32_t> interval;
};

inline constexpr std::size_t kPlantTaskCount = 5;

// Timer1..Timer3 (the valve controllers of branches 1..3), Timer4 (the temperature model) and
// Timer5 (the pump staging), in the order their timers are created and started.
inline constexpr std::array<PlantTask, kPlantTaskCount> kPlantTasks{{
    {"Timer1", std::nullopt},
    {"Timer2", std::nullopt},
    {"Timer3", std::nullopt},
    {"Timer4", kTemperatureModelPeriod},
    {"Timer5", std::nullopt},
}};

// Told of every run of a plant task, on the thread that runs it. It may read the plant but must
// not change it, and it adds no run of its own: a recording that watches the runs leaves their
// times and order as they are.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Task `task` (an index of kPlantTasks) is about to run.
  virtual void BeforeRun(std::size_t task) = 0;
  // Its run failed; the failure goes on to the exception handler afterwards.
  virtual void RunFailed(std::size_t task, const std::exception_ptr& error) = 0;
  // Its run ended without a failure.
  virtual void AfterRun(std::size_t /*task*/) {}
};

// The timers of kPlantTasks, created in the table's order. Each is given its interval and then
// its handler, so its countdown starts as the handler is attached: Timer1 first, Timer5 last. A
// start the service refuses raises EOutOfResources, and the timers made before it are destroyed,
// which stops them. Timer1..Timer3 follow the periods that the valve controllers request.
class PlantTimers : private TickObserver {
 public:
  // What each timer's ticks call, in the table's order.
  using Handlers = std::array<TTimer::Handler, kPlantTaskCount>;
  // The five rules run on `plant`, for an owner whose handlers would do nothing else.
  static Handlers Rules(const PlantObjects& plant);

  PlantTimers(SystemTimerService& service, ExceptionHandler& errors,
              const std::array<Period*, 3>& periods, Handlers handlers);
  // The handlers know this object by its address.
  PlantTimers(const PlantTimers&) = delete;
  PlantTimers& operator=(const PlantTimers&) = delete;
  ~PlantTimers() override;

  // From now on `observer` is told of the runs too, after those added before it, until it is
  // removed. An observer must not add or remove one while it is told of a run.
  void AddObserver(RunObserver* observer);
  void RemoveObserver(RunObserver* observer);

  TTimer& operator[](std::size_t task) const { return *timers_[task]; }
  // The timer of that name, or nullptr.
  TTimer* Find(std::string_view name) const;

 private:
  // The timers tell this of their ticks only while there are observers to tell.
  void BeforeTick(TTimer& timer) override;
  void TickFailed(TTimer& timer, const std::exception_ptr& error) override;
  void AfterTick(TTimer& timer) override;
  void Watch(bool watch);
  std::size_t TaskOf(const TTimer& timer) const;

  std::vector<std::unique_ptr<TTimer>> timers_;
  std::vector<ChangeNotice::Subscription> periods_;
  std::vector<RunObserver*> observers_;
};

}  // namespace jtx
