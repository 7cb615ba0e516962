/*
 * Finds the user's decimal separator: environment variables name a locale, whose radix character
 * is read through a temporary locale object, so the process's own locale stays untouched.
 */
#include "plant/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

#include "plant/characters.h"

namespace jtx {

DecimalSeparator DecimalSeparatorOfLocale(const std::string& locale_name) {
  if (locale_name.empty()) return U'.';
  const locale_t locale =
      newlocale(LC_NUMERIC_MASK, locale_name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return U'.';
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  // The radix string belongs to the locale object, so it is decoded before freelocale.
  const auto separator = SingleCharacter(radix != nullptr ? radix : "");
  freelocale(locale);
  return separator.value_or(U'.');
}

std::string NumericLocaleName(const std::function<const char*(const char*)>& getenv) {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = getenv(variable);
    // Set but empty counts as unset: LC_ALL="" with LC_NUMERIC=C gives "C", whatever LANG holds.
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::string NumericLocaleName() {
  return NumericLocaleName([](const char* name) { return std::getenv(name); });
}

DecimalSeparator UserDecimalSeparator() {
  return DecimalSeparatorOfLocale(NumericLocaleName());
}

}  // namespace jtx
