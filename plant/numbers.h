#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plant/extended.h"

namespace jtx {

// A decimal separator is one Unicode character (code point).
using DecimalSeparator = char32_t;

// The parts of a target text in the accepted form, as pieces of the text: blanks, an optional
// sign, digits with an optional separator and fraction (at least one of the digits or the
// separator), an optional exponent whose digits are read while its value is below 500, blanks, end.
struct TargetForm {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  int exponent = 0;  // with its sign; 0 when there is none

  bool operator==(const TargetForm&) const = default;
};

// The parts of `text` (UTF-8), or nothing when it is not in the accepted form.
[[nodiscard]] std::optional<TargetForm> ReadTargetForm(std::string_view text,
                                                       DecimalSeparator separator);

// The correctly rounded extended value of a form, or nothing when it is beyond the extended range
// (a value too small for it becomes zero or a denormal).
[[nodiscard]] std::optional<Extended> RoundToExtended(const TargetForm& form);

// Reads a target text as an extended number: its form, correctly rounded. Returns nothing for a
// rejected text (wrong form, or beyond the extended range).
[[nodiscard]] std::optional<Extended> TryTextToExtended(std::string_view text,
                                                        DecimalSeparator separator);

// As above, but a rejected text raises EConvertError "'<text>' is not a valid floating point
// value" with the text exactly as given.
[[nodiscard]] Extended TextToExtended(std::string_view text, DecimalSeparator separator);

// The message of the conversion error for `text`.
std::string ConvertErrorMessage(std::string_view text);
// Raises that error. Out of line, so that a reader that may raise carries none of its weight.
[[noreturn, gnu::cold]] void ThrowNotANumber(std::string_view text);

// Truncates toward zero to a 64-bit signed integer; nothing if it does not fit.
[[nodiscard]] constexpr std::optional<std::int64_t> TryTrunc(Extended value) {
  // -(2^63 + 1) and 2^63 are exact in extended; everything strictly between truncates into range.
  if (!(value > -0x1p63L - 1.0L && value < 0x1p63L)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}
// The same; EInvalidOp if it does not fit.
[[nodiscard]] std::int64_t Trunc(Extended value);

// Room for any 64-bit whole number as text.
using WholeTextBuffer = std::array<char, 24>;

// A whole number as readout text ("-3", "0", "7", "100"), written into `buffer`: the readouts
// are written on every run and seldom change, so the text takes no string of its own.
[[nodiscard]] inline std::string_view WholeText(std::int64_t value, WholeTextBuffer& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// A branch's temperature in °C is this plus its offset.
inline constexpr int kBaseTemperature = 20;

// A branch's temperature, formed in extended from its stored offset.
[[nodiscard]] constexpr Extended TemperatureOf(double offset) {
  return static_cast<Extended>(kBaseTemperature) + static_cast<Extended>(offset);
}

// The temperature truncated toward zero, as the valve controller compares it.
[[nodiscard]] std::int64_t TruncatedTemperature(double offset);

// Whether a plain conversion takes the offset's whole part; any other goes through Trunc, which
// raises where it does not fit.
constexpr bool CastTakesWholePart(double offset) {
  return offset > -0x1p63 && offset < 0x1p63;
}

// An offset's whole part, as Trunc of its extended value.
inline std::int64_t TruncOffset(double offset) {
  // A double in range truncates exactly as its extended value does; inline, as the model takes
  // the whole part of every offset on every run.
  if (CastTakesWholePart(offset)) return static_cast<std::int64_t>(offset);
  return Trunc(static_cast<Extended>(offset));
}

// (opening - 50) / 100 in extended.
constexpr Extended OffsetIncrement(std::int32_t opening) {
  return static_cast<Extended>(std::int64_t{opening} - 50) / 100.0L;
}

// The increments of a gauge's whole scale, divided by the compiler (rounded as the x87 unit
// rounds): the model adds three on every run.
inline constexpr auto kOffsetIncrements = [] {
  std::array<Extended, 101> increments{};
  for (std::int32_t i = 0; i <= 100; ++i)
    increments[static_cast<std::size_t>(i)] = OffsetIncrement(i);
  return increments;
}();

// offset + (opening - 50) / 100, computed in extended and rounded once to double.
[[nodiscard]] inline double AddOffsetIncrement(double offset, std::int32_t opening) {
  const Extended increment = opening >= 0 && opening <= 100
                                 ? kOffsetIncrements[static_cast<std::size_t>(opening)]
                                 : OffsetIncrement(opening);
  return static_cast<double>(static_cast<Extended>(offset) + increment);
}
// The same with `extra` added in extended before the one rounding.
[[nodiscard]] inline double AddOffsetIncrement(double offset, std::int32_t opening,
                                               Extended extra) {
  return static_cast<double>(static_cast<Extended>(offset) + OffsetIncrement(opening) + extra);
}

}  // namespace jtx
