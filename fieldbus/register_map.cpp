/*
 * Turns the plant's state into Modbus register values and decides which addresses exist. ImageOf
 * walks the three branches, passes each reading through the saturating, float-splitting and target
 * conversions, and fills one RegisterImage. InMap answers from the span tables, and request
 * decoding relies on it before working out a branch or a fault from an address. No state is kept
 * between calls, but the span tables, the address constants and ImageOf have to change together,
 * or a client could read an address that is never filled.
 */
#include "fieldbus/register_map.h"

#include <bit>
#include <cmath>
#include <limits>

#include "plant/numbers.h"

namespace jtx {
namespace {

// A run of `count` addresses from `first` on: {16, 12} covers 16..27.
struct Span {
  std::uint32_t first;
  std::uint32_t count;
};

// The addresses that exist, per table; what lies between the spans is outside the map.
constexpr std::array<Span, 1> kDiscreteSpans{{{0, kDiscreteInputCount}}};
constexpr std::array<Span, 2> kInputSpans{{{0, 14}, {16, 12}}};
constexpr std::array<Span, 2> kHoldingSpans{{{0, 3}, {10, 6}}};
// Those of an instructor and of outside control.
constexpr std::array<Span, 2> kInstructorCoilSpans{{{0, 18}, {19, 3}}};
constexpr std::array<Span, 1> kExternalCoilSpans{{{kCoilExternal, 3}}};
constexpr std::array<Span, 1> kMagnitudeSpans{{{kHrMagnitudes, 12}}};
constexpr std::array<Span, 1> kOpeningSpans{{{kHrOpenings, 3}}};

template <std::size_t N>
bool InSpans(const std::array<Span, N>& spans, std::uint32_t address, std::uint32_t count) {
  if (count == 0) return false;
  for (const Span& s : spans) {
    // Subtractions are used because address + count could wrap in 32 bits. In {16, 12}, address 20
    // lies 4 in and leaves 8, so a count of 8 fits and 9 does not. The whole range has to lie in a
    // single span.
    if (address >= s.first && address - s.first < s.count &&
        count <= s.count - (address - s.first)) {
      return true;
    }
  }
  return false;
}

// The text's value x 10, truncated toward zero, computed from its decimal digits exactly: "21,3"
// gives 213, where 21.3 in binary times 10 could land a hair below 213. Nothing when it lies
// outside -32767..32767.
std::optional<std::int16_t> ExactTenths(const TargetForm& form) {
  std::string_view digits[2] = {form.integer_digits, form.fraction_digits};
  // The significant digits, leading zeros dropped.
  std::size_t skip = 0;
  while (skip < digits[0].size() && digits[0][skip] == '0') ++skip;
  digits[0].remove_prefix(skip);
  // Zeros at the start of the fraction are dropped only when no integer digit is left: in "0,05"
  // they merely place the 5, in "1,05" the zero is a digit of the number.
  if (digits[0].empty()) {
    skip = 0;
    while (skip < digits[1].size() && digits[1][skip] == '0') ++skip;
    digits[1].remove_prefix(skip);
  }
  // For "0,05" count is 1 and power is 0 - 2 + 1 = -1: the power uses the fraction's full length,
  // dropped zeros included.
  const std::int64_t count = static_cast<std::int64_t>(digits[0].size() + digits[1].size());
  if (count == 0) return 0;
  // value x 10 = D x 10^power, D the significant digits as an integer.
  const std::int64_t power = static_cast<std::int64_t>(form.exponent) -
                             static_cast<std::int64_t>(form.fraction_digits.size()) + 1;
  // The whole part of D x 10^power has count + power digits.
  const std::int64_t whole_digits = count + power;
  // Less than one tenth truncates to 0, whatever the sign.
  if (whole_digits <= 0) return 0;
  // The first digit is not zero, so six digits mean at least 100000. This also bounds the loop
  // below, however large the exponent is.
  if (whole_digits > 5) return std::nullopt;
  std::int64_t value = 0;
  // Digits past whole_digits are left out, which is the truncation; places past the last digit
  // count as 0. The digit 5 with exponent 3 fills five places, 50000, and is refused after the
  // loop.
  for (std::int64_t i = 0; i < whole_digits; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    char c = '0';
    if (k < digits[0].size()) {
      c = digits[0][k];
    } else if (k - digits[0].size() < digits[1].size()) {
      c = digits[1][k - digits[0].size()];
    }
    value = value * 10 + (c - '0');
  }
  // One bound serves both signs, so -32768, the bit pattern of kNoTenths, never comes out as a
  // value.
  if (value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(form.negative ? -value : value);
}

}  // namespace

bool InMap(RegisterTable table, std::uint32_t address, std::uint32_t count, BusOptions options) {
  switch (table) {
    case RegisterTable::kCoils:
      // Each group is tested by itself, so one range cannot reach from the instructor's coils to
      // those of outside control.
      return (options.instructor && InSpans(kInstructorCoilSpans, address, count)) ||
             (options.outside_control && InSpans(kExternalCoilSpans, address, count));
    case RegisterTable::kDiscreteInputs:
      return InSpans(kDiscreteSpans, address, count);
    case RegisterTable::kInputRegisters:
      return InSpans(kInputSpans, address, count);
    case RegisterTable::kHoldingRegisters:
      return InSpans(kHoldingSpans, address, count) ||
             (options.instructor && InSpans(kMagnitudeSpans, address, count)) ||
             (options.outside_control && InSpans(kOpeningSpans, address, count));
  }
  return false;
}

std::optional<std::pair<FaultKind, std::size_t>> FaultOfCoil(std::uint32_t address) {
  if (address >= kCoilFaults + 3 * kFaultKindCount) return std::nullopt;
  // Coil 19 gives kind 19 / 3 = 6 and index 19 % 3 = 1.
  const auto kind = static_cast<FaultKind>((address - kCoilFaults) / 3);
  const std::size_t index = (address - kCoilFaults) % 3;
  if (!FaultExists(kind, index)) return std::nullopt;
  return std::make_pair(kind, index);
}

// The inverse of FaultOfCoil: kind 6 with index 1 gives 19. It does not ask whether the fault
// exists; ImageOf does so before calling.
std::uint16_t CoilOfFault(FaultKind kind, std::size_t index) {
  return static_cast<std::uint16_t>(kCoilFaults + 3 * static_cast<std::size_t>(kind) + index);
}

std::uint16_t Int16Register(std::int64_t value) {
  // Clamped before narrowing, because 40000 cut to 16 bits would read as -25536.
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

std::array<std::uint16_t, 2> FloatRegisters(float value) {
  // The bits are split, not the number: 1.0 is 0x3F800000 and becomes 0x3F80, 0x0000.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits & 0xFFFF)};
}

float FloatOfRegisters(std::uint16_t high, std::uint16_t low) {
  return std::bit_cast<float>((static_cast<std::uint32_t>(high) << 16) | low);
}

TargetRegisters TargetRegistersOf(const TargetReading& reading) {
  // Both fields start as "no number" and are then set separately: 5000 is too large for tenths and
  // keeps kNoTenths, yet still has its float value.
  TargetRegisters registers{kNoTenths, std::numeric_limits<float>::quiet_NaN()};
  if (!reading.IsNumber()) return registers;
  registers.value = static_cast<float>(reading.Value());
  if (const auto tenths = ExactTenths(reading.Form())) {
    registers.tenths = static_cast<std::uint16_t>(*tenths);
  }
  return registers;
}

TargetRegisters TargetRegistersOf(std::string_view text, DecimalSeparator separator) {
  // The temporary TargetText lives until the whole expression ends, so it outlasts the inner call
  // that uses its reading.
  return TargetRegistersOf(TargetText(std::string(text)).Reading(separator));
}

RegisterImage ImageOf(const PlantObjects& plant, const std::array<bool, 3>& failed) {
  RegisterImage image;
  const DecimalSeparator separator = plant.format->Separator();
  for (std::size_t i = 0; i < 3; ++i) {
    image.input[kIrOpenings + i] = Int16Register(plant.valves[i]->Progress());
    image.input[kIrPumps + i] = Int16Register(plant.pumps[i]->Progress());
    const std::uint32_t interval = plant.periods[i]->Interval();
    // An interval is unsigned and saturates at 65535; Int16Register would stop it at 32767.
    image.input[kIrIntervals + i] =
        static_cast<std::uint16_t>(interval > 0xFFFF ? 0xFFFF : interval);

    // As the controllers see it, saturating.
    const Extended temperature = TemperatureOf(*plant.offsets[i]);
    std::int64_t whole = 0;
    // The negated test also catches a NaN, which fails every ordered comparison. Both limits are
    // handled before the cast, which is defined only for values that fit; it truncates, so 21.9
    // becomes 21.
    if (!(temperature > -32768)) {
      whole = -32768;
    } else if (temperature >= 32767) {
      whole = 32767;
    } else {
      whole = static_cast<std::int64_t>(temperature);
    }
    image.input[kIrWholeDegrees + i] = Int16Register(whole);
    const auto temperature_words = FloatRegisters(static_cast<float>(temperature));
    image.input[kIrTemperatures + 2 * i] = temperature_words[0];
    image.input[kIrTemperatures + 2 * i + 1] = temperature_words[1];

    // One reading feeds the input floats, the holding floats and the tenths, so the three agree
    // within an image.
    const TargetRegisters target = TargetRegistersOf(plant.targets[i]->Reading(separator));
    const auto target_words = FloatRegisters(target.value);
    image.input[kIrTargets + 2 * i] = target_words[0];
    image.input[kIrTargets + 2 * i + 1] = target_words[1];
    image.holding[kHrTargetTenths + i] = target.tenths;
    image.holding[kHrTargetFloats + 2 * i] = target_words[0];
    image.holding[kHrTargetFloats + 2 * i + 1] = target_words[1];

    image.discrete[kDiPumpRunning + i] = !plant.stopped[i]->Visible();
    image.discrete[kDiControllerFailed + i] = failed[i];

    // What only an instructor and outside control see.
    if (const PlantFaults* faults = plant.faults) {
      for (const FaultInfo& info : kFaults) {
        // Coils without a fault keep the false they were initialized with.
        if (FaultExists(info.kind, i)) {
          image.coils[CoilOfFault(info.kind, i)] = faults->Active(info.kind, i);
        }
      }
      for (std::size_t m = 0; m < kMagnitudeKinds.size(); ++m) {
        const FaultKind kind = kMagnitudeKinds[m];
        // Kind m of branch i is at 20 + 3 * m + i, so m = 1, i = 2 is register 25. Rounding
        // matters: 0.29 * 100 falls just below 29 in binary, and truncation would give 28.
        image.holding[kHrMagnitudes + 3 * m + i] =
            Int16Register(std::llround(faults->Magnitude(kind, i) * InfoOf(kind).modbus_scale));
      }
    }
    if (plant.outside != nullptr) image.coils[kCoilExternal + i] = plant.outside->external[i];
    // Read from the valve itself, not from a copy of what a client wrote. It is filled in any
    // case; InMap hides it without outside control.
    image.holding[kHrOpenings + i] = Int16Register(plant.valves[i]->Progress());
  }
  const std::int32_t total = *plant.valve_total;
  // What the staging run wrote to Edit4, from the pumps it set. Edit4's text itself may hold
  // whatever the operator typed since.
  image.input[kIrFlow] = Int16Register(
      FlowOf({plant.pumps[0]->Progress(), plant.pumps[1]->Progress(), plant.pumps[2]->Progress()}));
  image.input[kIrValveTotal] = Int16Register(total);
  return image;
}

}  // namespace jtx
