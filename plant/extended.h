#pragma once

#include <limits>

namespace jtx {

// All plant arithmetic is done in the x87 80-bit extended format; only the temperature offsets are
// stored as doubles. Close cases (an offset a hair below a whole number) depend on it.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must be the x87 80-bit format with a 64-bit significand");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384);
static_assert(std::numeric_limits<double>::is_iec559);

}  // namespace jtx
