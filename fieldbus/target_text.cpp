#include "fieldbus/target_text.h"

#include <charconv>
#include <cstdlib>

namespace jtx {

std::string Utf8Of(char32_t c) {
  std::string out;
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

std::string TargetTextOfTenths(std::int16_t tenths, DecimalSeparator separator) {
  const int value = tenths;
  const int magnitude = std::abs(value);
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) {
    text += Utf8Of(separator);
    text += static_cast<char>('0' + magnitude % 10);
  }
  return text;
}

std::string TargetTextOfFloat(float value, DecimalSeparator separator) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == '.') {
      text += Utf8Of(separator);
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
