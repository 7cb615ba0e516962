#include "tasks/plant_tasks.h"

#include <algorithm>
#include <string>
#include <utility>

namespace jtx {

constexpr std::array<PlantTask, kPlantTaskCount> kPlantTasks{{
    {"Timer1", kBranchPeriods[0].fast_ms,
     [](const PlantObjects& plant) { RunValveController(plant, 0); }},
    {"Timer2", kBranchPeriods[1].fast_ms,
     [](const PlantObjects& plant) { RunValveController(plant, 1); }},
    {"Timer3", kBranchPeriods[2].fast_ms,
     [](const PlantObjects& plant) { RunValveController(plant, 2); }},
    {"Timer4", kTemperatureModelPeriod, &RunTemperatureModel},
    {"Timer5", std::nullopt, &RunPumpStaging},
}};

// Timer5 is given no interval, so its period is the timer's own.
static_assert(TTimer::kDefaultInterval == kPumpStagingPeriod);

PlantTimers::PlantTimers(SystemTimerService& service, ExceptionHandler& errors, Handlers handlers) {
  timers_.reserve(kPlantTaskCount);
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    const PlantTask& task = kPlantTasks[i];
    TTimer& timer =
        *timers_.emplace_back(std::make_unique<TTimer>(service, errors, std::string(task.name)));
    if (task.interval) timer.SetInterval(*task.interval);
    if (!handlers[i]) {
      timer.SetOnTimer(nullptr);
      continue;
    }
    timer.SetOnTimer([this, i, handler = std::move(handlers[i])](TTimer& sender) {
      if (observers_.empty()) return handler(sender);
      for (RunObserver* observer : observers_) observer->BeforeRun(i);
      try {
        handler(sender);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        for (RunObserver* observer : observers_) observer->RunFailed(i, error);
        throw;
      }
      for (RunObserver* observer : observers_) observer->AfterRun(i);
    });
  }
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
  return {timers_[0].get(), timers_[1].get(), timers_[2].get()};
}

}  // namespace jtx
