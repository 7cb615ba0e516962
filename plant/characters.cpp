#include "plant/characters.h"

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

}  // namespace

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

}  // namespace jtx
