#pragma once

#include <array>
#include <cstdint>

#include "plant/controls.h"
#include "plant/readings.h"
#include "plant/regional.h"

namespace jtx {

// What the model and the pump staging have left to ShowResults since it last ran.
struct ResultsToShow {
  std::array<bool, 3> readouts{};  // of branch 1..3: that of its offset now
  bool pumps = false;              // those of the valves' total now
};

// The objects the five handlers work on, wherever they live (plain objects for the headless
// simulator, the window's controls for the operator screen). Index 0..2 is branch or pump 1..3.
struct PlantObjects {
  std::array<const TextValue*, 3> targets{};    // MaskEdit1..MaskEdit3
  std::array<Gauge*, 3> valves{};               // Gauge1..Gauge3
  std::array<double*, 3> offsets{};             // TempOffset1..TempOffset3
  std::array<TextValue*, 3> readouts{};         // Edit1..Edit3
  std::array<PeriodControl*, 3> controllers{};  // Timer1..Timer3
  std::int32_t* valve_total = nullptr;          // ValveTotal
  std::array<Gauge*, 3> pumps{};                // Gauge4..Gauge6
  std::array<Visibility*, 3> stopped{};         // Image5..Image7
  TextValue* flow = nullptr;                    // Edit4
  const FormatSettings* format = nullptr;
  // The last reading of each branch's target against its temperature; the handlers keep it,
  // whoever holds the objects.
  mutable std::array<BranchReading, 3> branch_readings{};
  // Set by a holder that looks at the objects only now and then (a sampled record): the model
  // and the pump staging then leave what merely shows their results (the readouts; the pumps,
  // their pictures and the flow) to ShowResults, which the holder calls before it looks. No rule
  // reads those objects, so nothing else can tell. A holder that writes an offset itself, or
  // clears the flag, calls ShowResults first.
  bool results_on_request = false;
  mutable ResultsToShow results_to_show{};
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

// One run of the valve controller of branch 0..2 (Timer1Timer..Timer3Timer). Raises
// EConvertError, before anything changes, when the target text is not a number.
void RunValveController(const PlantObjects& plant, int branch);

// One run of the temperature model of all three branches (Timer4Timer).
void RunTemperatureModel(const PlantObjects& plant);

// One run of the pump staging and flow (Timer5Timer).
void RunPumpStaging(const PlantObjects& plant);

// Brings the results left by runs on request up to date, as those runs would have shown them.
void ShowResults(const PlantObjects& plant);

// The plant state on plain objects, with its initial values. The period controls are attached
// by whoever runs the tasks.
struct PlainPlant {
  std::array<TextValue, 3> targets{TextValue("20"), TextValue("20"), TextValue("20")};
  std::array<Gauge, 3> valves{};
  std::array<double, 3> offsets{};
  std::array<TextValue, 3> readouts{TextValue(" "), TextValue(" "), TextValue(" ")};
  std::int32_t valve_total = 0;
  std::array<Gauge, 3> pumps{};
  std::array<Visibility, 3> stopped{Visibility(true), Visibility(true), Visibility(true)};
  TextValue flow{" "};
  FormatSettings format;

  PlantObjects Bind(const std::array<PeriodControl*, 3>& controllers);
};

}  // namespace jtx
