#include "plant/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

namespace jtx {
namespace {

// The one code point of a UTF-8 text, or nothing when it holds more, fewer or bad bytes.
std::optional<char32_t> SingleCodePoint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    length = 1, c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (s.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

}  // namespace

DecimalSeparator DecimalSeparatorOfLocale(const std::string& locale_name) {
  if (locale_name.empty()) return U'.';
  const locale_t locale =
      newlocale(LC_NUMERIC_MASK, locale_name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return U'.';
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  const auto separator = SingleCodePoint(radix != nullptr ? radix : "");
  freelocale(locale);
  return separator.value_or(U'.');
}

std::string NumericLocaleName(const std::function<const char*(const char*)>& getenv) {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::string NumericLocaleName() {
  return NumericLocaleName([](const char* name) { return std::getenv(name); });
}

DecimalSeparator UserDecimalSeparator() { return DecimalSeparatorOfLocale(NumericLocaleName()); }

}  // namespace jtx
