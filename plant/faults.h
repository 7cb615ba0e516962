#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "plant/extended.h"

namespace jtx {

// What can go wrong in the plant: disturbances and faults a teacher poses, each on or off at any
// moment, most with a magnitude. Index 0..2 is branch (or pump) 1..3.
enum class FaultKind : std::uint8_t {
  kHeatLoad,        // branch: an extra change of its temperature, °C per second
  kSensorBias,      // branch: added to what its controller reads, °C
  kSensorNoise,     // branch: its controller reads with noise of this standard deviation, °C
  kSensorFrozen,    // branch: its controller keeps reading the temperature it read when it began
  kValveStuck,      // branch: the opening stays whatever the controller asks
  kValveSlow,       // branch: the opening moves by at most this many % in a run
  kPumpFails,       // pump 2 or 3: stays off when the staging asks for it
  kConverterFault,  // pump 1: its speed stays where it was
};
inline constexpr std::size_t kFaultKindCount = 8;

struct FaultInfo {
  FaultKind kind;
  std::string_view name;  // in lesson files, on the command line and in rows
  bool per_pump;          // else per branch
  bool has_magnitude;
  double least;  // the magnitude's range, both ends included
  double most;
  double modbus_scale;  // a holding register holds magnitude x this, as int16
  std::string_view unit;
};

inline constexpr std::array<FaultInfo, kFaultKindCount> kFaults{{
    {FaultKind::kHeatLoad, "heat_load", false, true, -1, 1, 1000, "°C/s"},
    {FaultKind::kSensorBias, "sensor_bias", false, true, -20, 20, 100, "°C"},
    {FaultKind::kSensorNoise, "sensor_noise", false, true, 0, 10, 100, "°C"},
    {FaultKind::kSensorFrozen, "sensor_frozen", false, false, 0, 0, 1, ""},
    {FaultKind::kValveStuck, "valve_stuck", false, false, 0, 0, 1, ""},
    {FaultKind::kValveSlow, "valve_slow", false, true, 1, 10, 1, "%"},
    {FaultKind::kPumpFails, "pump_fails", true, false, 0, 0, 1, ""},
    {FaultKind::kConverterFault, "converter_fault", true, false, 0, 0, 1, ""},
}};

constexpr const FaultInfo& InfoOf(FaultKind kind) {
  return kFaults[static_cast<std::size_t>(kind)];
}
std::optional<FaultKind> FaultKindNamed(std::string_view name);
// Whether a fault of that kind exists at index 0..2: every branch fault, pump_fails of pumps 2
// and 3, converter_fault of pump 1.
bool FaultExists(FaultKind kind, std::size_t index);
// Whether `magnitude` lies within the kind's range (a whole number where the kind counts %).
bool MagnitudeFits(FaultKind kind, double magnitude);

// One fault or disturbance switched: on with its magnitude (none for a kind without one), or off.
struct FaultSwitch {
  FaultKind kind = FaultKind::kHeatLoad;
  std::size_t index = 0;  // branch or pump 0..2
  bool on = false;
  double magnitude = 0;

  bool operator==(const FaultSwitch&) const = default;
};

// A seeded source of normally distributed noise: the same seed gives the same draws, on every
// machine this program builds on (splitmix64 for the bits, Box-Muller for the shape).
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed = 0) : state_(seed) {}
  // One draw of mean 0 and standard deviation 1.
  double Next();

 private:
  std::uint64_t NextBits();
  std::uint64_t state_;
};

// The faults and disturbances the plant carries now, and what its controllers saw at their last
// runs. A plant without this object is the perfect plant.
class PlantFaults {
 public:
  explicit PlantFaults(std::uint64_t seed = 0);

  // Switches a fault as it says, on with the switch's magnitude; a switch to the state it is in
  // changes only the magnitude, and off keeps it. A frozen sensor takes the temperature `offset`
  // gives at this moment. False, and nothing changes, for a fault that does not exist or a
  // magnitude out of its range.
  bool Switch(const FaultSwitch& change, double offset);
  // Sets a fault's magnitude, on or off; an instructor sets it apart from switching. False, and
  // nothing changes, for a fault that does not exist or has no magnitude, or one out of range.
  bool SetMagnitude(FaultKind kind, std::size_t index, double magnitude);

  bool Active(FaultKind kind, std::size_t index) const { return state_[Slot(kind, index)].on; }
  // The magnitude it has while on, or will have when switched on without one: at first 0, or
  // the least of its range where that leaves 0 out.
  double Magnitude(FaultKind kind, std::size_t index) const {
    return state_[Slot(kind, index)].magnitude;
  }
  bool Any() const { return active_ > 0; }
  // Any sensor fault of branch `branch`.
  bool SensorFaulty(std::size_t branch) const;

  // The temperature branch `branch`'s controller reads when its offset is `offset`, in extended:
  // the frozen reading, else the temperature with the bias and a fresh draw of the noise.
  Extended SensedTemperature(std::size_t branch, double offset);
  // What the controller of each branch saw at its last run that read it (NaN before the first).
  std::array<double, 3> seen{kNoReading, kNoReading, kNoReading};

  static constexpr double kNoReading = __builtin_nan("");

 private:
  struct State {
    bool on = false;
    double magnitude = 0;
  };
  static std::size_t Slot(FaultKind kind, std::size_t index) {
    return static_cast<std::size_t>(kind) * 3 + index;
  }

  std::array<State, kFaultKindCount * 3> state_;
  std::array<Extended, 3> frozen_{};
  std::array<NoiseSource, 3> noise_;
  int active_ = 0;
};

}  // namespace jtx
