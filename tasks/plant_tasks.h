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
  std::string_view name;                  // of its timer
  std::optional<std::uint32_t> interval;  // given at start; none keeps TTimer's default
  void (*run)(const PlantObjects& plant);
};

inline constexpr std::size_t kPlantTaskCount = 5;

// The rule of task 0..4 of kPlantTasks, run on `plant`.
void RunPlantTask(std::size_t task, const PlantObjects& plant);

// Timer1..Timer3 (the valve controllers of branches 1..3), Timer4 (the temperature model) and
// Timer5 (the pump staging), in the order their timers are created and started.
extern const std::array<PlantTask, kPlantTaskCount> kPlantTasks;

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
// which stops them.
class PlantTimers {
 public:
  // What each timer's ticks call, in the table's order.
  using Handlers = std::array<TTimer::Handler, kPlantTaskCount>;

  PlantTimers(SystemTimerService& service, ExceptionHandler& errors, Handlers handlers);
  // Each timer runs its task's rule on `plant` itself, as read at the run: for a caller whose
  // handlers would do nothing else, without a call between.
  PlantTimers(SystemTimerService& service, ExceptionHandler& errors, const PlantObjects& plant);
  // The handlers know this object by its address.
  PlantTimers(const PlantTimers&) = delete;
  PlantTimers& operator=(const PlantTimers&) = delete;

  // From now on `observer` is told of the runs too, after those added before it, until it is
  // removed. An observer must not add or remove one while it is told of a run.
  void AddObserver(RunObserver* observer);
  void RemoveObserver(RunObserver* observer);

  TTimer& operator[](std::size_t task) const { return *timers_[task]; }
  // The timer of that name, or nullptr.
  TTimer* Find(std::string_view name) const;
  // Timer1..Timer3, whose periods the valve controllers set.
  std::array<PeriodControl*, 3> Controllers() const;

 private:
  // Creates the timers in the table's order, each with make(task) as its handler.
  template <class MakeHandler>
  void Create(SystemTimerService& service, ExceptionHandler& errors, MakeHandler make);
  // Runs `run` with the observers told of it.
  template <class Run>
  void Observed(std::size_t task, const Run& run) const {
    if (observers_.empty()) return run();
    ObservedByAll(task, run);
  }
  // The same when there are observers. Out of line, and `run` (a few references) by value: what
  // the failure path keeps on the stack would otherwise cost every run a stack guard.
  template <class Run>
  [[gnu::noinline]] void ObservedByAll(std::size_t task, Run run) const;

  std::vector<std::unique_ptr<TTimer>> timers_;
  std::vector<RunObserver*> observers_;
};

}  // namespace jtx
