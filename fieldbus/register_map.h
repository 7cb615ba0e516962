#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "plant/plant.h"

namespace jtx {

// The plant as a Modbus device sees it (README: the register map). Registers are 16-bit words;
// a float32 takes two, high word first; signed values are two's complement.

enum class RegisterTable {
  kCoils,             // functions 1, 5, 15: only with an instructor or outside control
  kDiscreteInputs,    // function 2
  kInputRegisters,    // function 4
  kHoldingRegisters,  // functions 3, 6, 16
};

// What the map holds beyond the plant's own registers, as the program was started: an instructor's
// faults and disturbances, and outside control of the valves. Without either, the addresses they
// add are outside the map, and the coils' functions unknown.
struct BusOptions {
  bool instructor = false;
  bool outside_control = false;
  bool Coils() const { return instructor || outside_control; }
};

inline constexpr std::size_t kCoilCount = 33;             // 0..17, 19..21, 30..32
inline constexpr std::size_t kDiscreteInputCount = 6;     // 0..5
inline constexpr std::size_t kInputRegisterCount = 28;    // 0..13, 16..27
inline constexpr std::size_t kHoldingRegisterCount = 43;  // 0..2, 10..15, 20..31, 40..42

// Input registers.
inline constexpr std::uint16_t kIrOpenings = 0;       // 0..2: Gauge1..Gauge3, %
inline constexpr std::uint16_t kIrPumps = 3;          // 3..5: Gauge4..Gauge6, %
inline constexpr std::uint16_t kIrFlow = 6;           // the flow the last staging run wrote, %
inline constexpr std::uint16_t kIrValveTotal = 7;     // ValveTotal
inline constexpr std::uint16_t kIrIntervals = 8;      // 8..10: Timer1..Timer3, ms
inline constexpr std::uint16_t kIrWholeDegrees = 11;  // 11..13: truncated temperatures, int16
inline constexpr std::uint16_t kIrTemperatures = 16;  // 16..21: temperatures, float32
inline constexpr std::uint16_t kIrTargets = 22;       // 22..27: targets, float32 (NaN: no number)
// Discrete inputs.
inline constexpr std::uint16_t kDiPumpRunning = 0;       // 0..2
inline constexpr std::uint16_t kDiControllerFailed = 3;  // 3..5
// Holding registers.
inline constexpr std::uint16_t kHrTargetTenths = 0;   // 0..2: targets in tenths of °C, int16
inline constexpr std::uint16_t kHrTargetFloats = 10;  // 10..15: targets, float32

// With an instructor: the holding registers of the magnitudes, int16 scaled (FaultInfo's
// modbus_scale): heat load in thousandths of °C/s, bias and noise in hundredths of °C, a slow
// valve's whole %; three of each kind, branch 1..3.
inline constexpr std::uint16_t kHrMagnitudes = 20;  // 20..31
// With outside control: the openings to set, whole %, of the valves of branches 1..3.
inline constexpr std::uint16_t kHrOpenings = 40;  // 40..42
// Coils. With an instructor: fault or disturbance kind k (FaultKind) of branch or pump i at
// 3 k + i: those that exist (0..17 of the branches, 19..20 pumps 2 and 3 failing, 21 pump 1's
// converter).
inline constexpr std::uint16_t kCoilFaults = 0;
// With outside control: branch 1..3 driven from outside.
inline constexpr std::uint16_t kCoilExternal = 30;  // 30..32

// The fault of a coil of the instructor's, or nothing; and a fault's coil.
std::optional<std::pair<FaultKind, std::size_t>> FaultOfCoil(std::uint32_t address);
std::uint16_t CoilOfFault(FaultKind kind, std::size_t index);
// The kinds with a magnitude, in the order of their registers.
inline constexpr std::array<FaultKind, 4> kMagnitudeKinds{
    FaultKind::kHeatLoad, FaultKind::kSensorBias, FaultKind::kSensorNoise, FaultKind::kValveSlow};

// A holding register's tenths when the target is no number or out of range; refused as a value.
inline constexpr std::uint16_t kNoTenths = 0x8000;  // -32768

// Whether every address of [address, address + count) exists in the table; count 0 never does.
[[nodiscard]] bool InMap(RegisterTable table, std::uint32_t address, std::uint32_t count,
                         BusOptions options = {});

// Every value a read can return, as published after a run.
struct RegisterImage {
  std::array<bool, kCoilCount> coils{};
  std::array<bool, kDiscreteInputCount> discrete{};
  std::array<std::uint16_t, kInputRegisterCount> input{};
  std::array<std::uint16_t, kHoldingRegisterCount> holding{};

  bool operator==(const RegisterImage&) const = default;
};

// A whole number as an int16 register, saturating at -32768 and 32767.
std::uint16_t Int16Register(std::int64_t value);
// A float32 as two registers, high word first, and back.
std::array<std::uint16_t, 2> FloatRegisters(float value);
float FloatOfRegisters(std::uint16_t high, std::uint16_t low);

// The registers of one target text.
struct TargetRegisters {
  std::uint16_t tenths;  // the text's value x 10 truncated toward zero, or kNoTenths
  float value;           // the plant's reading of the text rounded to float32, or NaN
};
[[nodiscard]] TargetRegisters TargetRegistersOf(const TargetReading& reading);
[[nodiscard]] TargetRegisters TargetRegistersOf(std::string_view text, DecimalSeparator separator);

// The image of a plant as its last run left it. `failed`: whether the last run of each valve
// controller failed.
[[nodiscard]] RegisterImage ImageOf(const PlantObjects& plant, const std::array<bool, 3>& failed);

}  // namespace jtx
