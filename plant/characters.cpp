#include "plant/characters.h"

#include <cstdint>

namespace jtx {
namespace {

// The four lengths of a UTF-8 sequence, shortest first: the code points each is the only form
// for (anything below `first` would be overlong), the fixed bits of its lead byte and the lead
// byte's bits that carry the code point.
struct SequenceForm {
  char32_t first;
  char32_t last;
  unsigned char lead;
  unsigned char lead_payload;
  std::size_t length;
};

constexpr SequenceForm kForms[] = {
    {0x0, 0x7F, 0x00, 0x7F, 1},
    {0x80, 0x7FF, 0xC0, 0x1F, 2},
    {0x800, 0xFFFF, 0xE0, 0x0F, 3},
    {0x10000, 0x10FFFF, 0xF0, 0x07, 4},
};

// Every byte after the lead byte is 10xxxxxx.
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned char kContinuationPayload = 0x3F;
constexpr int kContinuationBits = 6;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Whether `byte` has the fixed bits of a byte whose other bits are `payload`.
bool HasFixedBits(unsigned char byte, unsigned char fixed, unsigned char payload) {
  return (byte & ~payload & 0xFF) == fixed;
}

// Characters a terminal would act on or that reorder or hide the text around them.
bool ShownEscaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

void AppendUtf8(char32_t c, std::string& out) {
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
}

std::optional<DecodedCharacter> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  for (const SequenceForm& form : kForms) {
    if (!HasFixedBits(lead, form.lead, form.lead_payload)) continue;
    if (text.size() < form.length) return std::nullopt;
    char32_t c = lead & form.lead_payload;
    for (std::size_t k = 1; k < form.length; ++k) {
      const auto byte = static_cast<unsigned char>(text[k]);
      if (!HasFixedBits(byte, kContinuation, kContinuationPayload)) return std::nullopt;
      c = (c << kContinuationBits) | (byte & kContinuationPayload);
    }
    if (c < form.first || c > form.last || IsSurrogate(c)) return std::nullopt;
    return DecodedCharacter{c, form.length};
  }
  return std::nullopt;  // a continuation byte, or a lead byte of no form
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto character = DecodeUtf8(text);
    if (!character) return false;
    text.remove_prefix(character->length);
  }
  return true;
}

std::optional<char32_t> SingleCharacter(std::string_view text) {
  const auto character = DecodeUtf8(text);
  if (!character || character->length != text.size()) return std::nullopt;
  return character->code_point;
}

std::string QuotedForMessage(std::string_view value, std::size_t max_characters) {
  std::string out = "'";
  for (std::size_t shown = 0; !value.empty(); ++shown) {
    if (shown == max_characters) return out + "'\u2026";
    const auto character = DecodeUtf8(value);
    if (!character) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(value.front()), 2);
      value.remove_prefix(1);
      continue;
    }
    const char32_t c = character->code_point;
    switch (c) {
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\'':
        out += "\\'";
        break;
      default:
        if (!ShownEscaped(c)) {
          out.append(value.substr(0, character->length));
        } else if (c < 0x80) {
          out += "\\x";
          AppendHex(out, c, 2);
        } else {
          out += "\\u";
          AppendHex(out, c, 4);
        }
    }
    value.remove_prefix(character->length);
  }
  out += '\'';
  return out;
}

}  // namespace jtx
