#pragma once

#include <exception>

#include "plant/plant.h"
#include "tasks/plant_tasks.h"
#include "tasks/virtual_clock.h"

namespace jtx::testing {

// The plant's five tasks running their rules on plain values, on a virtual clock; failed runs
// go unreported. Nothing runs before the clock is driven.
class VirtualPlant {
 public:
  VirtualPlant();
  VirtualPlant(const VirtualPlant&) = delete;
  VirtualPlant& operator=(const VirtualPlant&) = delete;

  VirtualClock clock;
  PlainPlant plant;
  const PlantObjects& objects = plant.Objects();  // what the tasks work on

  PlantTimers& Timers() { return timers_; }

 private:
  class Unreported : public ExceptionHandler {
   public:
    void HandleException(TTimer&, const std::exception_ptr&) override {}
  };
  Unreported errors_;
  PlantTimers timers_;
};

}  // namespace jtx::testing
