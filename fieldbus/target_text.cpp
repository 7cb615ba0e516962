/*
 * Builds the text for a written target from its value. Both formatters produce plain digits that
 * do not depend on the locale and put the caller's separator where the decimal point belongs.
 */
#include "fieldbus/target_text.h"

#include <charconv>
#include <cstdlib>

#include "plant/characters.h"

namespace jtx {

std::string TargetTextOfTenths(std::int16_t tenths, DecimalSeparator separator) {
  const int value = tenths;
  const int magnitude = std::abs(value);
  // The sign is written apart: -5 / 10 is 0 and would lose it.
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) {
    AppendUtf8(separator, text);
    text += static_cast<char>('0' + magnitude % 10);
  }
  return text;
}

std::string TargetTextOfFloat(float value, DecimalSeparator separator) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text;
  // to_chars writes the shortest form, with '.' as its decimal point in any locale, so replacing
  // that one character is enough.
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == '.') {
      AppendUtf8(separator, text);
    } else {
      text += *p;
    }
  }
  return text;
}

std::string TargetTextOf(const TargetWrite& write, DecimalSeparator separator) {
  return write.kind == TargetWrite::Kind::kTenths ? TargetTextOfTenths(write.tenths, separator)
                                                  : TargetTextOfFloat(write.value, separator);
}

}  // namespace jtx
