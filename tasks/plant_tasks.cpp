/*
 * Builds the timers that drive the plant and relays their ticks to the run observers. The
 * constructor walks kPlantTasks, gives each timer its period and handler, and subscribes the first
 * three to changes of their Period. While there are observers, the timers report their ticks to
 * this object, which turns a timer into its table index and tells the observers in the order they
 * were added.
 */
#include "tasks/plant_tasks.h"

#include <algorithm>
#include <string>
#include <utility>

namespace jtx {

// Timer5 is given no interval, so its period is the timer's own.
static_assert(TTimer::kDefaultInterval == kPumpStagingPeriod);

// The handlers hold the plant by reference, so it must outlive the timers that are given them.
PlantTimers::Handlers PlantTimers::Rules(const PlantObjects& plant) {
  return {
      [&plant](TTimer&) { RunValveController(plant, 0); },
      [&plant](TTimer&) { RunValveController(plant, 1); },
      [&plant](TTimer&) { RunValveController(plant, 2); },
      [&plant](TTimer&) { RunTemperatureModel(plant); },
      [&plant](TTimer&) { RunPumpStaging(plant); },
  };
}

PlantTimers::PlantTimers(SystemTimerService& service, ExceptionHandler& errors,
                         const std::array<Period*, 3>& periods, Handlers handlers) {
  timers_.reserve(kPlantTaskCount);
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    const PlantTask& task = kPlantTasks[i];
    TTimer& timer =
        *timers_.emplace_back(std::make_unique<TTimer>(service, errors, std::string(task.name)));
    if (i < periods.size()) {
      const Period& period = *periods[i];
      timer.SetInterval(period.Interval());
      // The listener holds references to the timer and the period. The timer stays in place on the
      // heap, while the caller's Period must live as long as the subscription.
      periods_.push_back(
          period.Changes().Listen([&timer, &period] { timer.SetInterval(period.Interval()); }));
    } else if (task.interval) {
      timer.SetInterval(*task.interval);
    }
    // Comes after the interval, because a timer without a handler is not armed: the countdown
    // starts once, with the right period. An empty handler leaves its timer idle.
    if (handlers[i]) timer.SetOnTimer(std::move(handlers[i]));
  }
}

PlantTimers::~PlantTimers() {
  // No request of a period may reach a timer that is going, and no tick this.
  periods_.clear();
  Watch(false);
}

// The search has no end check, so the timer must be one of timers_.
std::size_t PlantTimers::TaskOf(const TTimer& timer) const {
  std::size_t task = 0;
  while (timers_[task].get() != &timer) ++task;
  return task;
}

void PlantTimers::BeforeTick(TTimer& timer) {
  const std::size_t task = TaskOf(timer);
  for (RunObserver* observer : observers_) observer->BeforeRun(task);
}

void PlantTimers::TickFailed(TTimer& timer, const std::exception_ptr& error) {
  const std::size_t task = TaskOf(timer);
  for (RunObserver* observer : observers_) observer->RunFailed(task, error);
}

void PlantTimers::AfterTick(TTimer& timer) {
  const std::size_t task = TaskOf(timer);
  for (RunObserver* observer : observers_) observer->AfterRun(task);
}

void PlantTimers::Watch(bool watch) {
  for (const auto& timer : timers_) timer->SetObserver(watch ? this : nullptr);
}

void PlantTimers::AddObserver(RunObserver* observer) {
  if (observer != nullptr &&
      std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
    Watch(true);
  }
}

void PlantTimers::RemoveObserver(RunObserver* observer) {
  std::erase(observers_, observer);
  if (observers_.empty()) Watch(false);
}

TTimer* PlantTimers::Find(std::string_view name) const {
  for (const auto& timer : timers_) {
    if (timer->Name() == name) return timer.get();
  }
  return nullptr;
}

}  // namespace jtx
