#pragma once

#include <cstdint>

namespace jtx {

// a * b / c to the nearest whole number, halves away from zero: the rounding of every size the
// screen derives from another. c must not be 0.
constexpr std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t product = a * b;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t dividend = product < 0 ? -product : product;
  const std::int64_t divisor = c < 0 ? -c : c;
  const std::int64_t magnitude = (dividend + divisor / 2) / divisor;
  return negative ? -magnitude : magnitude;
}

}  // namespace jtx
