/*
 * Ties the five plant rules to a timer each and tells observers of the runs. Both constructors
 * share Create and differ only in the handler they make for it. A tick then passes through
 * Observed, which calls the rule or handler directly when nobody watches and goes through
 * ObservedByAll otherwise. The index of a task is its place in the table, in the timers and in
 * what observers are told, so the order of the table and the cases of RunPlantTask must change
 * together.
 */
#include "tasks/plant_tasks.h"

#include <algorithm>
#include <string>
#include <utility>

namespace jtx {

// An index above 4 would run the pump staging too, so callers keep to 0..4.
void RunPlantTask(std::size_t task, const PlantObjects& plant) {
  if (task < 3) {
    RunValveController(plant, static_cast<int>(task));
  } else if (task == 3) {
    RunTemperatureModel(plant);
  } else {
    RunPumpStaging(plant);
  }
}

constexpr std::array<PlantTask, kPlantTaskCount> kPlantTasks{{
    {"Timer1", kBranchPeriods[0].fast_ms,
     [](const PlantObjects& plant) { RunPlantTask(0, plant); }},
    {"Timer2", kBranchPeriods[1].fast_ms,
     [](const PlantObjects& plant) { RunPlantTask(1, plant); }},
    {"Timer3", kBranchPeriods[2].fast_ms,
     [](const PlantObjects& plant) { RunPlantTask(2, plant); }},
    {"Timer4", kTemperatureModelPeriod, [](const PlantObjects& plant) { RunPlantTask(3, plant); }},
    {"Timer5", std::nullopt, [](const PlantObjects& plant) { RunPlantTask(4, plant); }},
}};

// Timer5 is given no interval, so its period is the timer's own.
static_assert(TTimer::kDefaultInterval == kPumpStagingPeriod);

template <class MakeHandler>
void PlantTimers::Create(SystemTimerService& service, ExceptionHandler& errors, MakeHandler make) {
  timers_.reserve(kPlantTaskCount);
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    const PlantTask& task = kPlantTasks[i];
    TTimer& timer =
        *timers_.emplace_back(std::make_unique<TTimer>(service, errors, std::string(task.name)));
    // With no handler attached yet this arms nothing; the one start comes with SetOnTimer below.
    // The other way round, a changed interval would start a second countdown and use up another
    // handle.
    if (task.interval) timer.SetInterval(*task.interval);
    timer.SetOnTimer(make(i));
  }
}

template <class Run>
void PlantTimers::ObservedByAll(std::size_t task, Run run) const {
  for (RunObserver* observer : observers_) observer->BeforeRun(task);
  try {
    run();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    for (RunObserver* observer : observers_) observer->RunFailed(task, error);
    throw;
  }
  // Outside the try, so an exception from an observer here is not announced as a failed run.
  for (RunObserver* observer : observers_) observer->AfterRun(task);
}

PlantTimers::PlantTimers(SystemTimerService& service, ExceptionHandler& errors, Handlers handlers) {
  Create(service, errors, [this, &handlers](std::size_t i) -> TTimer::Handler {
    // An empty handler stays empty: wrapped in the lambda it would count as set, and the timer
    // would start.
    if (!handlers[i]) return nullptr;
    return [this, i, handler = std::move(handlers[i])](TTimer& sender) {
      Observed(i, [&] { handler(sender); });
    };
  });
}

PlantTimers::PlantTimers(SystemTimerService& service, ExceptionHandler& errors,
                         const PlantObjects& plant) {
  // The plant is held by reference: it must outlive the timers, and may be filled in after
  // construction but before the first tick.
  Create(service, errors, [this, &plant](std::size_t i) -> TTimer::Handler {
    // The rule picked by its index, not through a pointer: which task runs next changes from run
    // to run, and an indirect call to one of five rules is mispredicted on most runs.
    return [this, i, &plant](TTimer&) { Observed(i, [&] { RunPlantTask(i, plant); }); };
  });
}

void PlantTimers::AddObserver(RunObserver* observer) {
  if (observer != nullptr &&
      std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void PlantTimers::RemoveObserver(RunObserver* observer) {
  std::erase(observers_, observer);
}

TTimer* PlantTimers::Find(std::string_view name) const {
  for (const auto& timer : timers_) {
    if (timer->Name() == name) return timer.get();
  }
  return nullptr;
}

std::array<PeriodControl*, 3> PlantTimers::Controllers() const {
  // The timers stay owned here, so these pointers are good only as long as this object lives.
  return {timers_[0].get(), timers_[1].get(), timers_[2].get()};
}

}  // namespace jtx
