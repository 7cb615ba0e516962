/*
 * Reads a target text a second way and compares the result with the program's TryTextToExtended.
 * ReadTarget splits the text with a regular expression, applies the exponent rule by hand, and
 * gives MPFR a normalised number to round. Disagreement picks the separator from the first input
 * byte, runs both readers on the rest and reports a difference in acceptance, value or sign.
 */
#include "target_oracle.h"

#include <mpfr.h>

#include <cmath>
#include <cstdio>

#include <map>
#include <regex>

#include "plant/numbers.h"

namespace jtx::oracle {
namespace {

// Without the backslash a point as separator would match any character, and "1x5" would pass for a
// number.
std::string EscapeForRegex(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// MPFR set up as the x87 extended format: 64-bit significand, subnormals down to 2^-16445.
struct ExtendedContext {
  // MPFR significands lie in [1/2, 1), so the lowest exponent -16444 gives 2^-16445 as the
  // smallest value, and 16384 keeps finite values below 2^16384.
  ExtendedContext() {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
  }
};

}  // namespace

std::optional<long double> ReadTarget(std::string_view text, const std::string& separator_utf8) {
  static const ExtendedContext context;
  static std::map<std::string, std::regex> forms;
  auto it = forms.find(separator_utf8);
  if (it == forms.end()) {
    // Groups: 1 sign, 2 whole digits, 3 separator with fraction, 4 fraction digits, 6 exponent
    // sign, 7 exponent digits. Digits may be missing everywhere, so "5e" is accepted with exponent
    // 0. Each separator's expression is built once and kept.
    it = forms
             .emplace(separator_utf8,
                      std::regex("^ *([+-]?)([0-9]*)(" + EscapeForRegex(separator_utf8) +
                                 "([0-9]*))?([eE]([+-]?)([0-9]*))? *$"))
             .first;
  }
  const std::regex& form = it->second;
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, form)) return std::nullopt;
  const std::string int_digits = m[2].str();
  // The fraction digits are empty both for "5" and for "5,", so only the match of group 3 tells
  // whether a separator was there.
  const bool has_separator = m[3].matched;
  const std::string frac_digits = m[4].str();
  if (int_digits.empty() && !has_separator) return std::nullopt;

  // Exponent digits are read while the value is below 500; a digit left unread spoils the form.
  const std::string exp_digits = m[7].str();
  // The limit is tested before each digit, so 500 is accepted, 5000 is not, and the largest
  // exponent is 4999.
  long exponent = 0;
  std::size_t used = 0;
  while (used < exp_digits.size() && exponent < 500)
    exponent = exponent * 10 + (exp_digits[used++] - '0');
  if (used != exp_digits.size()) return std::nullopt;
  if (m[6].str() == "-") exponent = -exponent;

  // Missing parts become 0: with a comma as separator, "-,5e3" turns into "-0.5e3".
  const std::string number = m[1].str() + (int_digits.empty() ? "0" : int_digits) + "." +
                             (frac_digits.empty() ? "0" : frac_digits) + "e" +
                             std::to_string(exponent);
  mpfr_t x;
  mpfr_init2(x, 64);
  const int ternary = mpfr_strtofr(x, number.c_str(), nullptr, 10, MPFR_RNDN);
  // The ternary value says which way the first rounding went, so that a subnormal result is not
  // rounded twice.
  mpfr_subnormalize(x, ternary, MPFR_RNDN);
  std::optional<long double> value;
  // Overflow is a rejection, whereas underflow to zero is an accepted value.
  if (!mpfr_inf_p(x)) value = mpfr_get_ld(x, MPFR_RNDN);
  mpfr_clear(x);
  return value;
}

std::optional<std::string> Disagreement(std::string_view input) {
  struct Separator {
    DecimalSeparator code;
    const char* utf8;
  };
  static constexpr Separator kSeparators[] = {{U',', ","}, {U'.', "."}, {U'\u066B', "\u066B"}};
  if (input.empty()) return std::nullopt;
  // The cast keeps bytes above 127 from giving a negative index.
  const Separator& sep = kSeparators[static_cast<unsigned char>(input[0]) % 3];
  const std::string_view text = input.substr(1);

  const auto ours = TryTextToExtended(text, sep.code);
  const auto expected = ReadTarget(text, sep.utf8);
  // The signs are compared separately because -0 == 0 holds.
  if (ours.has_value() == expected.has_value() &&
      (!ours || (*ours == *expected && std::signbit(*ours) == std::signbit(*expected)))) {
    return std::nullopt;
  }
  // 21 significant digits tell any two values with 64-bit significands apart. The text itself can
  // be of any length and is joined outside this buffer.
  char values[160];
  std::snprintf(values, sizeof values, "ours %s %.21Lg, oracle %s %.21Lg",
                ours ? "accepts" : "rejects", ours.value_or(0), expected ? "accepts" : "rejects",
                expected.value_or(0));
  return "'" + std::string(text) + "' with separator " + sep.utf8 + ": " + values;
}

}  // namespace jtx::oracle
