#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plant/extended.h"

namespace jtx {

// A decimal separator is one Unicode character (code point).
using DecimalSeparator = char32_t;

// Reads a target text as an extended number: blanks, optional sign, digits with an optional
// separator and fraction, an optional exponent whose digits are read while its value is below
// 500, blanks, end. The value is correctly rounded. Returns nothing for a rejected text (wrong
// form, or beyond the extended range). `text` is UTF-8.
std::optional<Extended> TryTextToExtended(std::string_view text, DecimalSeparator separator);

// As above, but a rejected text raises EConvertError "'<text>' is not a valid floating point
// value" with the text exactly as given.
Extended TextToExtended(std::string_view text, DecimalSeparator separator);

// The message of the conversion error for `text`.
std::string ConvertErrorMessage(std::string_view text);

// Truncates toward zero to a 64-bit signed integer; EInvalidOp if it does not fit.
std::int64_t Trunc(Extended value);

// A whole number as readout text: "-3", "0", "7", "100".
std::string IntToText(std::int64_t value);

// 20 + offset formed in extended from the stored double, truncated toward zero.
std::int64_t TruncatedTemperature(double offset);

// offset + (opening - 50) / 100, computed in extended and rounded once to double.
double AddOffsetIncrement(double offset, std::int32_t opening);

// The separator as UTF-8 text.
std::string SeparatorToUtf8(DecimalSeparator separator);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The one character of a UTF-8 text, or nothing when it holds more, fewer or malformed bytes.
std::optional<DecimalSeparator> SingleCharacter(std::string_view text);

}  // namespace jtx
