#pragma once

#include <cstdint>
#include <string>

#include "fieldbus/request.h"
#include "plant/numbers.h"

namespace jtx {

// The target texts a Modbus write produces, with the decimal separator in use (UTF-8).

// Tenths of a degree without trailing zeros: 215 "21,5", 200 "20", -35 "-3,5", -5 "-0,5" under
// ",". -32768 is refused before it gets here.
std::string TargetTextOfTenths(std::int16_t tenths, DecimalSeparator separator);

// The shortest decimal that the plant reads back as `value` (rounded to float32): 21.5f "21,5",
// 0.1f "0,1", 1e20f "1e+20". Only finite values get here.
std::string TargetTextOfFloat(float value, DecimalSeparator separator);

// The text a write makes of its target.
std::string TargetTextOf(const TargetWrite& write, DecimalSeparator separator);

}  // namespace jtx
