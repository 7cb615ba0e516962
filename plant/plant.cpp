#include "plant/plant.h"

#include "plant/numbers.h"

namespace jtx {

void RunValveController(const PlantObjects& plant, int branch) {
  const auto b = static_cast<std::size_t>(branch);
  Gauge& valve = *plant.valves[b];
  Period& period = *plant.periods[b];
  const BranchPeriods periods = kBranchPeriods[b];

  // The closing step reads the same text and the same offset as the opening step, and nothing
  // between them changes either, so one comparison decides both.
  const TargetText& target = *plant.targets[b];
  const DecimalSeparator separator = plant.format->Separator();
  const TargetReading& reading = target.Reading(separator);
  if (!reading.IsNumber()) ThrowNotANumber(target.Text());
  const int order = reading.Against(TruncatedTemperature(*plant.offsets[b]));

  // Opening: steps of 3, 2 and 1 below 30, up to 40 and above.
  if (order > 0) {
    if (valve.Progress() < 30) valve.SetProgress(valve.Progress() + 1);
    if (valve.Progress() <= 40) valve.SetProgress(valve.Progress() + 1);
    valve.SetProgress(valve.Progress() + 1);
    period.SetInterval(valve.Progress() > 50 ? periods.slow_ms : periods.fast_ms);
  }

  // Closing: steps of 3, 2 and 1 above 70, from 60 and below.
  if (order < 0) {
    if (valve.Progress() > 70) valve.SetProgress(valve.Progress() - 1);
    if (valve.Progress() >= 60) valve.SetProgress(valve.Progress() - 1);
    valve.SetProgress(valve.Progress() - 1);
    period.SetInterval(valve.Progress() < 50 ? periods.slow_ms : periods.fast_ms);
  }
}

namespace {

void AdvanceOffset(const PlantObjects& plant, std::size_t branch) {
  double& offset = *plant.offsets[branch];
  offset = AddOffsetIncrement(offset, plant.valves[branch]->Progress());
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

void ShowPumps(const PlantObjects& plant) {
  const std::int32_t total = *plant.valve_total;
  if (const auto staging = StagingOf(total)) {
    for (std::size_t pump = 0; pump < 3; ++pump)
      plant.pumps[pump]->SetProgress(staging->pumps[pump]);
    for (std::size_t pump = 0; pump < 3; ++pump)
      plant.stopped[pump]->SetVisible(staging->stopped[pump]);
  }
  WholeTextBuffer buffer;
  plant.flow->SetText(WholeText(FlowOf(total), buffer));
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
