#include "plant/plant.h"

#include <algorithm>

#include "plant/numbers.h"

namespace jtx {
namespace {

// Where a write of `opening` leaves a valve that stood at `before` when the run began.
std::int32_t LimitedOpening(const PlantFaults& faults, std::size_t branch, std::int32_t before,
                            std::int32_t opening) {
  if (faults.Active(FaultKind::kValveStuck, branch)) return before;
  if (faults.Active(FaultKind::kValveSlow, branch)) {
    const auto most = static_cast<std::int32_t>(faults.Magnitude(FaultKind::kValveSlow, branch));
    return std::clamp(opening, before - most, before + most);
  }
  return opening;
}

}  // namespace

Extended ReadSensor(const PlantObjects& plant, int branch) {
  const auto b = static_cast<std::size_t>(branch);
  const double offset = *plant.offsets[b];
  if (plant.faults == nullptr) return TemperatureOf(offset);
  PlantFaults& faults = *plant.faults;
  const Extended sensed =
      faults.SensorFaulty(b) ? faults.SensedTemperature(b, offset) : TemperatureOf(offset);
  faults.seen[b] = static_cast<double>(sensed);
  return sensed;
}

void DriveValve(const PlantObjects& plant, int branch, std::int32_t opening) {
  const auto b = static_cast<std::size_t>(branch);
  Gauge& valve = *plant.valves[b];
  valve.SetProgress(plant.faults == nullptr
                        ? opening
                        : LimitedOpening(*plant.faults, b, valve.Progress(), opening));
}

bool SwitchFault(const PlantObjects& plant, const FaultSwitch& change) {
  if (plant.faults == nullptr || change.index > 2) return false;
  return plant.faults->Switch(change, *plant.offsets[change.index]);
}

void RunValveController(const PlantObjects& plant, int branch) {
  const auto b = static_cast<std::size_t>(branch);
  if (plant.outside != nullptr && plant.outside->external[b]) return;
  Gauge& valve = *plant.valves[b];
  Period& period = *plant.periods[b];
  const BranchPeriods periods = kBranchPeriods[b];

  // The closing step reads the same text and the same offset as the opening step, and nothing
  // between them changes either, so one comparison decides both.
  const TargetText& target = *plant.targets[b];
  const DecimalSeparator separator = plant.format->Separator();
  const TargetReading& reading = target.Reading(separator);
  if (!reading.IsNumber()) ThrowNotANumber(target.Text());
  // Without faults the sensor's reading is the temperature, truncated without the x87 unit.
  const int order =
      reading.Against(plant.faults == nullptr ? TruncatedTemperature(*plant.offsets[b])
                                              : Trunc(ReadSensor(plant, branch)));

  // A faulty valve moves less than it is asked to, or not at all.
  const std::int32_t before = valve.Progress();
  const auto move = [&](std::int32_t opening) {
    valve.SetProgress(plant.faults == nullptr ? opening
                                              : LimitedOpening(*plant.faults, b, before, opening));
  };

  // Opening: steps of 3, 2 and 1 below 30, up to 40 and above.
  if (order > 0) {
    if (valve.Progress() < 30) move(valve.Progress() + 1);
    if (valve.Progress() <= 40) move(valve.Progress() + 1);
    move(valve.Progress() + 1);
    period.SetInterval(valve.Progress() > 50 ? periods.slow_ms : periods.fast_ms);
  }

  // Closing: steps of 3, 2 and 1 above 70, from 60 and below.
  if (order < 0) {
    if (valve.Progress() > 70) move(valve.Progress() - 1);
    if (valve.Progress() >= 60) move(valve.Progress() - 1);
    move(valve.Progress() - 1);
    period.SetInterval(valve.Progress() < 50 ? periods.slow_ms : periods.fast_ms);
  }
}

namespace {

void AdvanceOffset(const PlantObjects& plant, std::size_t branch) {
  double& offset = *plant.offsets[branch];
  const std::int32_t opening = plant.valves[branch]->Progress();
  if (plant.faults != nullptr && plant.faults->Active(FaultKind::kHeatLoad, branch)) {
    // The load in °C a second over the model's period, added in extended with the increment.
    constexpr Extended seconds = static_cast<Extended>(kTemperatureModelPeriod) / 1000;
    const auto load = static_cast<Extended>(plant.faults->Magnitude(FaultKind::kHeatLoad, branch));
    offset = AddOffsetIncrement(offset, opening, load * seconds);
  } else {
    offset = AddOffsetIncrement(offset, opening);
  }
}

void ShowReadout(const PlantObjects& plant, std::size_t branch, WholeTextBuffer& buffer) {
  plant.readouts[branch]->SetText(WholeText(TruncOffset(*plant.offsets[branch]), buffer));
}

}  // namespace

void RunTemperatureModel(const PlantObjects& plant) {
  WholeTextBuffer buffer;
  for (std::size_t branch = 0; branch < 3; ++branch) {
    AdvanceOffset(plant, branch);
    ShowReadout(plant, branch, buffer);
  }
}

void AdvanceTemperatures(const PlantObjects& plant) {
  for (std::size_t branch = 0; branch < 3; ++branch) {
    AdvanceOffset(plant, branch);
    // Where the readout could not be shown, the run stops here as the whole run does.
    if (!CastTakesWholePart(*plant.offsets[branch])) TruncOffset(*plant.offsets[branch]);
  }
}

void ShowReadouts(const PlantObjects& plant) {
  WholeTextBuffer buffer;
  for (std::size_t branch = 0; branch < 3; ++branch) ShowReadout(plant, branch, buffer);
}

void TotalValves(const PlantObjects& plant) {
  *plant.valve_total =
      plant.valves[0]->Progress() + plant.valves[1]->Progress() + plant.valves[2]->Progress();
}

PumpStaging WithPumpFaults(PumpStaging staging, const PlantFaults& faults,
                           std::int32_t pump1_speed) {
  if (faults.Active(FaultKind::kConverterFault, 0)) {
    staging.pumps[0] = pump1_speed;
    staging.stopped[0] = pump1_speed == 0;
  }
  for (std::size_t pump = 1; pump < 3; ++pump) {
    if (faults.Active(FaultKind::kPumpFails, pump)) {
      staging.pumps[pump] = 0;
      staging.stopped[pump] = true;
    }
  }
  return staging;
}

void ShowPumps(const PlantObjects& plant) {
  std::optional<PumpStaging> staging = StagingOf(*plant.valve_total);
  if (!staging) return;  // no clamped openings add up to the total
  if (plant.faults != nullptr) {
    staging = WithPumpFaults(*staging, *plant.faults, plant.pumps[0]->Progress());
  }
  for (std::size_t pump = 0; pump < 3; ++pump) {
    plant.pumps[pump]->SetProgress(staging->pumps[pump]);
  }
  for (std::size_t pump = 0; pump < 3; ++pump) {
    plant.stopped[pump]->SetVisible(staging->stopped[pump]);
  }
  WholeTextBuffer buffer;
  plant.flow->SetText(WholeText(FlowOf(staging->pumps), buffer));
}

void RunPumpStaging(const PlantObjects& plant) {
  TotalValves(plant);
  ShowPumps(plant);
}

PlantObjects PlainPlant::Bind() {
  PlantObjects objects;
  for (std::size_t i = 0; i < 3; ++i) {
    objects.targets[i] = &targets[i];
    objects.valves[i] = &valves[i];
    objects.offsets[i] = &offsets[i];
    objects.readouts[i] = &readouts[i];
    objects.periods[i] = &periods[i];
    objects.pumps[i] = &pumps[i];
    objects.stopped[i] = &stopped[i];
  }
  objects.valve_total = &valve_total;
  objects.flow = &flow;
  objects.format = &format;
  return objects;
}

}  // namespace jtx
