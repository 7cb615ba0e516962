#include "plant/numbers.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>

#include "plant/characters.h"
#include "plant/exceptions.h"

namespace jtx {
namespace {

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

std::optional<TargetForm> ReadTargetForm(std::string_view text, DecimalSeparator separator) {
  TargetForm form;
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto digits = [&] {
    const std::size_t begin = i;
    while (i < n && IsDigit(text[i])) ++i;
    return text.substr(begin, i - begin);
  };
  while (i < n && text[i] == ' ') ++i;

  if (i < n && (text[i] == '+' || text[i] == '-')) form.negative = text[i++] == '-';

  form.integer_digits = digits();

  // The separator is the next character, whatever its length in bytes.
  bool has_separator = false;
  if (const auto c = DecodeUtf8(text.substr(i)); c && c->code_point == separator) {
    has_separator = true;
    i += c->length;
    form.fraction_digits = digits();
  }
  if (form.integer_digits.empty() && !has_separator) return std::nullopt;

  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    // The digit that brings the exponent to 500 or more is the last one read.
    while (i < n && IsDigit(text[i]) && form.exponent < 500)
      form.exponent = form.exponent * 10 + (text[i++] - '0');
    if (exp_negative) form.exponent = -form.exponent;
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  return form;
}

std::optional<Extended> RoundToExtended(const TargetForm& form) {
  // Up to 19 significant digits fit the significand exactly and powers of ten up to 10^27 are
  // exact in extended, so one multiplication or division rounds once, correctly.
  std::uint64_t mantissa = 0;
  int significant = 0;
  bool exact = true;
  // Each part is read where it lies: copying the two into a list first stalled every reading.
  const auto gather = [&](std::string_view digits) {
    for (char c : digits) {
      if (significant == 0 && c == '0') continue;
      if (significant == 19) {
        exact = false;
        return;
      }
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
    }
  };
  gather(form.integer_digits);
  gather(form.fraction_digits);
  const std::int64_t power = form.exponent - static_cast<std::int64_t>(form.fraction_digits.size());
  if (exact && power >= -27 && power <= 27) {
    const Extended m = static_cast<Extended>(mantissa);
    const Extended value = power >= 0 ? m * kPowersOfTen[power] : m / kPowersOfTen[-power];
    return form.negative ? -value : value;
  }

  std::string normal;
  normal.reserve(form.integer_digits.size() + form.fraction_digits.size() + 16);
  if (form.negative) normal += '-';
  normal += form.integer_digits.empty() ? std::string_view("0") : form.integer_digits;
  if (!form.fraction_digits.empty()) {
    normal += '.';
    normal += form.fraction_digits;
  }
  normal += 'e';
  normal += std::to_string(form.exponent);

  char* end = nullptr;
  const Extended value = strtold_l(normal.c_str(), &end, CLocale());
  if (end != normal.c_str() + normal.size()) return std::nullopt;
  if (std::isinf(value)) return std::nullopt;  // beyond the extended range
  return value;
}

std::optional<Extended> TryTextToExtended(std::string_view text, DecimalSeparator separator) {
  const auto form = ReadTargetForm(text, separator);
  if (!form) return std::nullopt;
  return RoundToExtended(*form);
}

std::string ConvertErrorMessage(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid floating point value";
  return message;
}

void ThrowNotANumber(std::string_view text) {
  throw EConvertError(ConvertErrorMessage(text));
}

Extended TextToExtended(std::string_view text, DecimalSeparator separator) {
  if (auto value = TryTextToExtended(text, separator)) return *value;
  ThrowNotANumber(text);
}

std::int64_t Trunc(Extended value) {
  if (const auto whole = TryTrunc(value)) return *whole;
  throw EInvalidOp("Invalid floating point operation");
}

std::int64_t TruncatedTemperature(double offset) {
  // Where the sum in doubles is not whole, its whole part is the extended sum's too: a whole
  // number between them would lie nearer the exact sum than the double does. A whole double sum
  // that is exact needs nothing more; one that was rounded is left to the extended sum, which
  // keeps bits the double lost. The x87 unit is slow enough to make this worth it.
  if (offset > -0x1p52 && offset < 0x1p52) {
    constexpr double base = kBaseTemperature;
    const double sum = base + offset;
    const auto whole = static_cast<std::int64_t>(sum);
    if (static_cast<double>(whole) != sum) return whole;
    const double added = sum - base;
    if (base - (sum - added) + (offset - added) == 0.0) return whole;
  }
  return Trunc(TemperatureOf(offset));
}

}  // namespace jtx
