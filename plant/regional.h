#pragma once

#include <functional>
#include <string>

#include "plant/numbers.h"

namespace jtx {

// The user's regional number format as far as the plant needs it.
class FormatSettings {
 public:
  DecimalSeparator Separator() const { return separator_; }
  void SetSeparator(DecimalSeparator separator) { separator_ = separator; }

 private:
  DecimalSeparator separator_ = U'.';
};

// The decimal separator of a POSIX locale name ("cs_CZ.UTF-8"): its radix character when that is
// exactly one character, else "." (also when the locale is not installed or the name is empty).
[[nodiscard]] DecimalSeparator DecimalSeparatorOfLocale(const std::string& locale_name);

// The locale that governs numbers for this user: the first non-empty of LC_ALL, LC_NUMERIC, LANG,
// else "C". `getenv` is replaceable for tests.
std::string NumericLocaleName(const std::function<const char*(const char*)>& getenv);
std::string NumericLocaleName();

// The separator of the user's regional setting.
DecimalSeparator UserDecimalSeparator();

}  // namespace jtx
