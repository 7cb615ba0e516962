#include "plant/numbers.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "plant/exceptions.h"

namespace jtx {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr Extended kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                     1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                     1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                     1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The C locale, so that the conversion never sees the user's own separator.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::string SeparatorToUtf8(DecimalSeparator separator) {
  std::string out;
  const auto c = static_cast<std::uint32_t>(separator);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, c = b & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<DecimalSeparator> SingleCharacter(std::string_view text) {
  if (text.empty() || !IsValidUtf8(text)) return std::nullopt;
  const auto b = static_cast<unsigned char>(text[0]);
  const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  return c;
}

std::optional<Extended> TryTextToExtended(std::string_view text, DecimalSeparator separator) {
  const std::string sep = SeparatorToUtf8(separator);
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  const std::size_t int_begin = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::string_view int_digits = text.substr(int_begin, i - int_begin);

  bool has_separator = false;
  std::string_view frac_digits;
  if (text.substr(i).starts_with(sep)) {
    has_separator = true;
    i += sep.size();
    const std::size_t frac_begin = i;
    while (i < n && IsDigit(text[i])) ++i;
    frac_digits = text.substr(frac_begin, i - frac_begin);
  }
  if (int_digits.empty() && !has_separator) return std::nullopt;

  int exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    // The digit that brings the exponent to 500 or more is the last one read.
    while (i < n && IsDigit(text[i]) && exponent < 500)
      exponent = exponent * 10 + (text[i++] - '0');
    if (exp_negative) exponent = -exponent;
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;

  // The accepted form is settled; the value is the correctly rounded extended number. Up to 19
  // significant digits fit the significand exactly and powers of ten up to 10^27 are exact in
  // extended, so one multiplication or division rounds once, correctly.
  std::uint64_t mantissa = 0;
  int significant = 0;
  bool exact = true;
  for (std::string_view digits : {int_digits, frac_digits}) {
    for (char c : digits) {
      if (significant == 0 && c == '0') continue;
      if (significant == 19) {
        exact = false;
        break;
      }
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
    }
  }
  const std::int64_t power = exponent - static_cast<std::int64_t>(frac_digits.size());
  if (exact && power >= -27 && power <= 27) {
    const Extended m = static_cast<Extended>(mantissa);
    const Extended value = power >= 0 ? m * kPowersOfTen[power] : m / kPowersOfTen[-power];
    return negative ? -value : value;
  }

  std::string normal;
  normal.reserve(int_digits.size() + frac_digits.size() + 16);
  if (negative) normal += '-';
  normal += int_digits.empty() ? std::string_view("0") : int_digits;
  if (!frac_digits.empty()) {
    normal += '.';
    normal += frac_digits;
  }
  normal += 'e';
  normal += std::to_string(exponent);

  char* end = nullptr;
  const Extended value = strtold_l(normal.c_str(), &end, CLocale());
  if (end != normal.c_str() + normal.size()) return std::nullopt;
  if (std::isinf(value)) return std::nullopt;  // beyond the extended range
  return value;
}

std::string ConvertErrorMessage(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid floating point value";
  return message;
}

Extended TextToExtended(std::string_view text, DecimalSeparator separator) {
  if (auto value = TryTextToExtended(text, separator)) return *value;
  throw EConvertError(ConvertErrorMessage(text));
}

std::int64_t Trunc(Extended value) {
  // -(2^63 + 1) and 2^63 are exact in extended; everything strictly between truncates into range.
  if (!(value > -0x1p63L - 1.0L && value < 0x1p63L))
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<std::int64_t>(value);
}

std::string IntToText(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::int64_t TruncatedTemperature(double offset) {
  return Trunc(20.0L + static_cast<Extended>(offset));
}

double AddOffsetIncrement(double offset, std::int32_t opening) {
  const Extended increment = static_cast<Extended>(std::int64_t{opening} - 50) / 100.0L;
  return static_cast<double>(static_cast<Extended>(offset) + increment);
}

}  // namespace jtx
