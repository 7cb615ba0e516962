/*
 * Ties the plant's rules to virtual-clock timers.
 */
#include "support/virtual_plant.h"

namespace jtx::testing {

// timers_ must stay declared last, after everything passed here.
VirtualPlant::VirtualPlant()
    : timers_(clock, errors_, plant.Objects().periods, PlantTimers::Rules(plant.Objects())) {}

}  // namespace jtx::testing
