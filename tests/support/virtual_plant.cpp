/*
 * Makes the timers first, because binding the plant needs their controllers.
 */
#include "support/virtual_plant.h"

namespace jtx::testing {
namespace {

PlantTimers::Handlers Runs(PlantObjects& objects) {
  PlantTimers::Handlers handlers;
  for (std::size_t i = 0; i < kPlantTaskCount; ++i) {
    handlers[i] = [&objects, run = kPlantTasks[i].run](TTimer&) { run(objects); };
  }
  return handlers;
}

}  // namespace

// The handlers refer to `objects`, so filling it in the body still reaches them.
VirtualPlant::VirtualPlant() : timers_(clock, errors_, Runs(objects)) {
  objects = plant.Bind(timers_.Controllers());
}

}  // namespace jtx::testing
