#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "plant/faults.h"
#include "plant/regional.h"
#include "plant/target.h"
#include "plant/values.h"

namespace jtx {

// Which branches' valves are driven from outside (a student's controller) instead of by their own
// controllers; none at first.
struct OutsideControl {
  std::array<bool, 3> external{};
};

// The objects the five rules work on, wherever they live (plain values for the headless
// simulator, the window's controls for the operator screen). Index 0..2 is branch or pump 1..3.
struct PlantObjects {
  std::array<const TargetText*, 3> targets{};  // MaskEdit1..MaskEdit3
  std::array<Gauge*, 3> valves{};              // Gauge1..Gauge3
  std::array<double*, 3> offsets{};            // TempOffset1..TempOffset3
  std::array<TextValue*, 3> readouts{};        // Edit1..Edit3
  std::array<Period*, 3> periods{};            // the Interval of Timer1..Timer3
  std::int32_t* valve_total = nullptr;         // ValveTotal
  std::array<Gauge*, 3> pumps{};               // Gauge4..Gauge6
  std::array<Visibility*, 3> stopped{};        // Image5..Image7
  TextValue* flow = nullptr;                   // Edit4
  const FormatSettings* format = nullptr;
  // The faults and disturbances it carries; none for the perfect plant.
  PlantFaults* faults = nullptr;
  // Which valves are driven from outside; none when nothing outside may drive them.
  const OutsideControl* outside = nullptr;
};

// The fixed periods of a branch's valve controller.
struct BranchPeriods {
  std::uint32_t fast_ms;
  std::uint32_t slow_ms;
};
inline constexpr std::array<BranchPeriods, 3> kBranchPeriods{
    {{500, 1500}, {600, 1800}, {700, 1800}}};
inline constexpr std::uint32_t kTemperatureModelPeriod = 2000;
inline constexpr std::uint32_t kPumpStagingPeriod = 1000;

// What the pump staging shows for a valve total: one row of its table for each total 0..300.
struct PumpStaging {
  std::array<std::int32_t, 3> pumps;  // Gauge4..Gauge6
  std::array<bool, 3> stopped;        // Image5..Image7 visible
};
[[nodiscard]] constexpr std::optional<PumpStaging> StagingOf(std::int32_t total) {
  if (total == 0) return PumpStaging{{0, 0, 0}, {true, true, true}};
  if (total >= 1 && total <= 100) return PumpStaging{{total, 0, 0}, {false, true, true}};
  if (total >= 101 && total <= 200) return PumpStaging{{total - 100, 100, 0}, {false, false, true}};
  if (total >= 201 && total <= 300)
    return PumpStaging{{total - 200, 100, 100}, {false, false, false}};
  return std::nullopt;  // no clamped openings add up to it
}

// The flow in percent of all three valves open: the whole part of what the pumps deliver / 3,
// which in a plant without pump faults is the valve total the staging ran at. A third of a whole
// number is never within rounding of the next whole number, so the division of whole numbers
// gives what the extended quotient does.
constexpr std::int32_t FlowOf(const std::array<std::int32_t, 3>& pumps) {
  return (pumps[0] + pumps[1] + pumps[2]) / 3;
}

// What the staging shows with the pump faults of `faults`: a pump that fails to start stays off,
// and pump 1 on a faulty converter keeps the speed it has, running while it is above 0.
PumpStaging WithPumpFaults(PumpStaging staging, const PlantFaults& faults,
                           std::int32_t pump1_speed);

// One run of the valve controller of branch 0..2 (Timer1Timer..Timer3Timer). Raises
// EConvertError, before anything changes, when the target text is not a number. While the branch
// is driven from outside it leaves the valve, its period and its target alone.
void RunValveController(const PlantObjects& plant, int branch);

// What the sensor of branch 0..2 says now, as its controller reads it: the temperature, or what
// the sensor faults make of it (a fresh draw of the noise). A plant with faults keeps it as what
// the controller saw.
[[nodiscard]] Extended ReadSensor(const PlantObjects& plant, int branch);

// The valve of a branch driven from outside set to `opening`, as far as its faults let it move.
void DriveValve(const PlantObjects& plant, int branch, std::int32_t opening);

// A fault or disturbance of the plant switched, as a lesson or an instructor switches it: a sensor
// that freezes keeps the temperature of this moment. False when the plant carries no faults, or
// the switch is of none that exists or out of its range.
bool SwitchFault(const PlantObjects& plant, const FaultSwitch& change);

// One run of the temperature model of all three branches (Timer4Timer): each branch's offset
// follows its valve, then its readout shows the offset's whole part, branch 1 first.
void RunTemperatureModel(const PlantObjects& plant);

// One run of the pump staging and flow (Timer5Timer): the valve total, then what it stages.
void RunPumpStaging(const PlantObjects& plant);

// The same two runs with what merely shows their results left out, for a holder that looks at the
// plant only now and then: nothing the rules read depends on the readouts, the pumps, their
// pictures or the flow. The model still stops at a branch whose readout could not be shown, as
// its whole run does (EInvalidOp). The holder shows the results before it looks.
void AdvanceTemperatures(const PlantObjects& plant);
void TotalValves(const PlantObjects& plant);
// The readouts of the offsets as they are, and what the valve total stages.
void ShowReadouts(const PlantObjects& plant);
void ShowPumps(const PlantObjects& plant);

// The plant state on plain values, with its initial values.
struct PlainPlant {
  PlainPlant() = default;
  PlainPlant(const PlainPlant&) = delete;
  PlainPlant& operator=(const PlainPlant&) = delete;

  std::array<TargetText, 3> targets{TargetText("20"), TargetText("20"), TargetText("20")};
  std::array<Gauge, 3> valves{};
  std::array<double, 3> offsets{};
  std::array<TextValue, 3> readouts{TextValue(" "), TextValue(" "), TextValue(" ")};
  std::array<Period, 3> periods{Period(kBranchPeriods[0].fast_ms),
                                Period(kBranchPeriods[1].fast_ms),
                                Period(kBranchPeriods[2].fast_ms)};
  std::int32_t valve_total = 0;
  std::array<Gauge, 3> pumps{};
  std::array<Visibility, 3> stopped{Visibility(true), Visibility(true), Visibility(true)};
  TextValue flow{" "};
  FormatSettings format;

  // The objects, bound once: the values stay where they are.
  const PlantObjects& Objects() const { return objects_; }
  // From now on the plant carries these faults (nullptr: none); they stay the caller's.
  void SetFaults(PlantFaults* faults) { objects_.faults = faults; }
  // From now on these say which valves are driven from outside (nullptr: none).
  void SetOutside(const OutsideControl* outside) { objects_.outside = outside; }

 private:
  PlantObjects Bind();
  PlantObjects objects_ = Bind();
};

}  // namespace jtx
