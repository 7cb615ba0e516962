#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "plant/plant.h"
#include "tasks/timer.h"

namespace jtx {

// One of the periodic tasks that drive the plant.
struct PlantTask {
  std::string_view name;                  // of its timer
  std::optional<std::uint32_t> interval;  // given at start; none keeps TTimer's default
  void (*run)(const PlantObjects& plant);
};

inline constexpr std::size_t kPlantTaskCount = 5;

// Timer1..Timer3 (the valve controllers of branches 1..3), Timer4 (the temperature model) and
// Timer5 (the pump staging), in the order their timers are created and started.
extern const std::array<PlantTask, kPlantTaskCount> kPlantTasks;

// The timers of kPlantTasks, created in the table's order. Each is given its interval and then
// its handler, so its countdown starts as the handler is attached: Timer1 first, Timer5 last. A
// start the service refuses raises EOutOfResources, and the timers made before it are destroyed,
// which stops them.
class PlantTimers {
 public:
  // What each timer's ticks call, in the table's order.
  using Handlers = std::array<TTimer::Handler, kPlantTaskCount>;

  PlantTimers(SystemTimerService& service, ExceptionHandler& errors, Handlers handlers);

  TTimer& operator[](std::size_t task) const { return *timers_[task]; }
  // The timer of that name, or nullptr.
  TTimer* Find(std::string_view name) const;
  // Timer1..Timer3, whose periods the valve controllers set.
  std::array<PeriodControl*, 3> Controllers() const;

 private:
  std::vector<std::unique_ptr<TTimer>> timers_;
};

}  // namespace jtx
