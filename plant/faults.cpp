/*
 * Keeps the plant's switchable faults and works out the temperature a branch's controller reads
 * under them. Switch and SetMagnitude check a request against the fault table before they touch
 * any state, so a refused one leaves everything as it was. SensedTemperature then reads that state
 * on each call and, while noise is on, advances the branch's own random sequence, so results
 * depend on the order of calls.
 */
#include "plant/faults.h"

#include <cmath>

#include "plant/numbers.h"

namespace jtx {

std::optional<FaultKind> FaultKindNamed(std::string_view name) {
  for (const FaultInfo& info : kFaults) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

bool FaultExists(FaultKind kind, std::size_t index) {
  // Slot does no check of its own: index 3 of one kind would land on index 0 of the next.
  if (index > 2) return false;
  switch (kind) {
    case FaultKind::kPumpFails:
      return index >= 1;
    case FaultKind::kConverterFault:
      return index == 0;
    default:
      return true;
  }
}

bool MagnitudeFits(FaultKind kind, double magnitude) {
  const FaultInfo& info = InfoOf(kind);
  if (!info.has_magnitude) return magnitude == 0;
  // Written as a negated test so that NaN, which fails both comparisons, is refused too.
  if (!(magnitude >= info.least && magnitude <= info.most)) return false;
  return kind != FaultKind::kValveSlow || magnitude == std::floor(magnitude);
}

std::uint64_t NoiseSource::NextBits() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double NoiseSource::Next() {
  // Two uniform draws in (0, 1]: 53 bits each, never 0, so the logarithm is finite.
  const double u1 = static_cast<double>((NextBits() >> 11) + 1) * 0x1p-53;
  const double u2 = static_cast<double>(NextBits() >> 11) * 0x1p-53;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

PlantFaults::PlantFaults(std::uint64_t seed)
    : noise_{NoiseSource(seed * 3 + 1), NoiseSource(seed * 3 + 2), NoiseSource(seed * 3 + 3)} {
  // Valve_slow, with its range 1 to 10, starts at 1; the other kinds start at 0.
  for (const FaultInfo& info : kFaults) {
    const double first = info.least <= 0 && info.most >= 0 ? 0 : info.least;
    for (std::size_t i = 0; i < 3; ++i) state_[Slot(info.kind, i)].magnitude = first;
  }
}

bool PlantFaults::Switch(const FaultSwitch& change, double offset) {
  if (!FaultExists(change.kind, change.index)) return false;
  State& state = state_[Slot(change.kind, change.index)];
  const double magnitude = InfoOf(change.kind).has_magnitude ? change.magnitude : 0;
  if (change.on && !MagnitudeFits(change.kind, magnitude)) return false;
  // Only the step from off to on takes a reading; switching on again keeps the first one.
  if (change.on && !state.on && change.kind == FaultKind::kSensorFrozen) {
    frozen_[change.index] = TemperatureOf(offset);
  }
  // Counts real changes only, so repeated switches cannot skew Any().
  if (change.on != state.on) active_ += change.on ? 1 : -1;
  state.on = change.on;
  if (change.on) state.magnitude = magnitude;
  return true;
}

bool PlantFaults::SetMagnitude(FaultKind kind, std::size_t index, double magnitude) {
  if (!FaultExists(kind, index) || !InfoOf(kind).has_magnitude) return false;
  if (!MagnitudeFits(kind, magnitude)) return false;
  state_[Slot(kind, index)].magnitude = magnitude;
  return true;
}

bool PlantFaults::SensorFaulty(std::size_t branch) const {
  return Active(FaultKind::kSensorBias, branch) || Active(FaultKind::kSensorNoise, branch) ||
         Active(FaultKind::kSensorFrozen, branch);
}

Extended PlantFaults::SensedTemperature(std::size_t branch, double offset) {
  // Bias is not added to a frozen reading, and no noise is drawn, so the sequence resumes where it
  // stopped.
  if (Active(FaultKind::kSensorFrozen, branch)) return frozen_[branch];
  Extended sensed = TemperatureOf(offset);
  if (Active(FaultKind::kSensorBias, branch)) {
    sensed += static_cast<Extended>(Magnitude(FaultKind::kSensorBias, branch));
  }
  if (Active(FaultKind::kSensorNoise, branch)) {
    sensed += static_cast<Extended>(Magnitude(FaultKind::kSensorNoise, branch)) *
              static_cast<Extended>(noise_[branch].Next());
  }
  return sensed;
}

}  // namespace jtx
