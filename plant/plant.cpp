#include "plant/plant.h"

#include <charconv>
#include <string_view>

#include "plant/numbers.h"

namespace jtx {
namespace {

// The target and the temperature read anew, exactly as a run sees them (their last reading stands
// only for the same text and separator, and for offsets of the same temperature): +1 when the
// target is above.
int TargetAgainstTemperature(const PlantObjects& plant, std::size_t branch) {
  return plant.branch_readings[branch].Order(plant.targets[branch]->Text(),
                                             plant.format->Separator(), *plant.offsets[branch]);
}

// A whole number's text in `buffer`, without a string of its own: the readouts are written every
// run and seldom change.
[[gnu::always_inline]] inline std::string_view WholeText(std::int64_t value,
                                                         std::array<char, 24>& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

}  // namespace

void RunValveController(const PlantObjects& plant, int branch) {
  Gauge& valve = *plant.valves[branch];
  PeriodControl& timer = *plant.controllers[branch];
  const BranchPeriods periods = kBranchPeriods[branch];

  // The closing step compares the same target with the same temperature as the opening step, and
  // nothing between them changes either, so one reading decides both.
  const int order = TargetAgainstTemperature(plant, static_cast<std::size_t>(branch));

  // Opening: steps of 3, 2 and 1 below 30, up to 40 and above.
  if (order > 0) {
    if (valve.Progress() < 30) valve.SetProgress(valve.Progress() + 1);
    if (valve.Progress() <= 40) valve.SetProgress(valve.Progress() + 1);
    valve.SetProgress(valve.Progress() + 1);
    timer.SetInterval(valve.Progress() > 50 ? periods.slow_ms : periods.fast_ms);
  }

  // Closing: steps of 3, 2 and 1 above 70, from 60 and below.
  if (order < 0) {
    if (valve.Progress() > 70) valve.SetProgress(valve.Progress() - 1);
    if (valve.Progress() >= 60) valve.SetProgress(valve.Progress() - 1);
    valve.SetProgress(valve.Progress() - 1);
    timer.SetInterval(valve.Progress() < 50 ? periods.slow_ms : periods.fast_ms);
  }
}

namespace {

// The readout of a branch whose offset is `offset`. The buffer is the caller's: a buffer of its
// own would cost every readout a stack guard.
[[gnu::always_inline]] inline void ShowReadout(const PlantObjects& plant, int branch, double offset,
                                               std::array<char, 24>& buffer) {
  plant.readouts[branch]->SetText(WholeText(TruncOffset(offset), buffer));
}

// The readout of a branch as its offset is now, for a run that raises or a request: one that
// cannot be shown raises EInvalidOp.
[[gnu::noinline]] void ShowReadoutNow(const PlantObjects& plant, int branch) {
  std::array<char, 24> buffer;
  ShowReadout(plant, branch, *plant.offsets[branch], buffer);
}

// The pumps, their pictures and the flow for the valves' total.
[[gnu::noinline]] void ShowPumps(const PlantObjects& plant, std::int32_t total) {
  auto stage = [&](std::int32_t pump1, std::int32_t pump2, std::int32_t pump3, bool stopped1,
                   bool stopped2, bool stopped3) {
    plant.pumps[0]->SetProgress(pump1);
    plant.pumps[1]->SetProgress(pump2);
    plant.pumps[2]->SetProgress(pump3);
    plant.stopped[0]->SetVisible(stopped1);
    plant.stopped[1]->SetVisible(stopped2);
    plant.stopped[2]->SetVisible(stopped3);
  };
  if (total == 0) stage(0, 0, 0, true, true, true);
  if (total >= 1 && total <= 100) stage(total, 0, 0, false, true, true);
  if (total >= 101 && total <= 200) stage(total - 100, 100, 0, false, false, true);
  if (total >= 201 && total <= 300) stage(total - 200, 100, 100, false, false, false);

  // The whole part of total / 3: a third of a whole number is never within rounding of the next
  // whole number, so the division of whole numbers gives what the extended quotient does.
  std::array<char, 24> buffer;
  plant.flow->SetText(WholeText(total / 3, buffer));
}

// One run of the model with every readout shown at once.
[[gnu::noinline]] void RunTemperatureModelShown(const PlantObjects& plant) {
  std::array<char, 24> buffer;
  for (int branch = 0; branch < 3; ++branch) {
    double& offset = *plant.offsets[branch];
    offset = AddOffsetIncrement(offset, plant.valves[branch]->Progress());
    ShowReadout(plant, branch, offset, buffer);
  }
}

}  // namespace

// The parts that show results are functions of their own, and the buffers of their texts with
// them: a run that leaves its results to a request then carries no stack guard for them.
void RunTemperatureModel(const PlantObjects& plant) {
  if (!plant.results_on_request) return RunTemperatureModelShown(plant);
  for (int branch = 0; branch < 3; ++branch) {
    double& offset = *plant.offsets[branch];
    const double next = AddOffsetIncrement(offset, plant.valves[branch]->Progress());
    offset = next;
    // Only the offset changes the readout, and only here. An offset whose whole part cannot be
    // taken raises now, as shown at once, and stops the run there. (An increment cannot carry an
    // offset out of that range, so no readout is left pending then.)
    if (CastTakesWholePart(next)) {
      plant.results_to_show.readouts[static_cast<std::size_t>(branch)] = true;
    } else {
      ShowReadoutNow(plant, branch);
    }
  }
}

void RunPumpStaging(const PlantObjects& plant) {
  const std::int32_t total =
      plant.valves[0]->Progress() + plant.valves[1]->Progress() + plant.valves[2]->Progress();
  *plant.valve_total = total;
  // The staging follows the total alone, which only this run writes.
  if (plant.results_on_request) {
    plant.results_to_show.pumps = true;
  } else {
    ShowPumps(plant, total);
  }
}

void ShowResults(const PlantObjects& plant) {
  for (int branch = 0; branch < 3; ++branch) {
    if (plant.results_to_show.readouts[static_cast<std::size_t>(branch)]) {
      ShowReadoutNow(plant, branch);
    }
  }
  if (plant.results_to_show.pumps) ShowPumps(plant, *plant.valve_total);
  plant.results_to_show = {};
}

PlantObjects PlainPlant::Bind(const std::array<PeriodControl*, 3>& controllers) {
  PlantObjects objects;
  for (int i = 0; i < 3; ++i) {
    objects.targets[i] = &targets[i];
    objects.valves[i] = &valves[i];
    objects.offsets[i] = &offsets[i];
    objects.readouts[i] = &readouts[i];
    objects.controllers[i] = controllers[i];
    objects.pumps[i] = &pumps[i];
    objects.stopped[i] = &stopped[i];
  }
  objects.valve_total = &valve_total;
  objects.flow = &flow;
  objects.format = &format;
  return objects;
}

}  // namespace jtx
