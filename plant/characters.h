#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jtx {

// An ASCII decimal digit; other scripts' digits are not digits to the plant or the simulator.
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether two texts hold the same bytes. The plant's texts are a few bytes long, compared on every
// run: a loop beats the call of a general comparison there.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A character read from the start of a UTF-8 text and the bytes it took.
struct DecodedCharacter {
  char32_t code_point;
  std::size_t length;
};

// The first character of `text`, or nothing when the text is empty or does not start with a
// well-formed sequence (overlong, a surrogate, beyond U+10FFFF, cut short, a stray continuation
// byte).
[[nodiscard]] std::optional<DecodedCharacter> DecodeUtf8(std::string_view text);

// `c` as UTF-8 appended to `out`; `c` is a scalar value (not a surrogate, at most U+10FFFF).
void AppendUtf8(char32_t c, std::string& out);

// Whether `text` is well-formed UTF-8 throughout.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// The one character of a UTF-8 text, or nothing when it holds more, fewer or malformed bytes.
[[nodiscard]] std::optional<char32_t> SingleCharacter(std::string_view text);

// `value` between single quotes as one printable line, for an error message that names it: control
// characters, DEL, C1 controls and the invisible direction and format marks are written as \n,
// \t, \x1b, \u202e and the like, bytes of malformed UTF-8 as \xHH, a quote or backslash with a
// backslash before it. A value of more than `max_characters` characters is cut there and "…"
// follows, so a pasted megabyte does not flood the terminal.
std::string QuotedForMessage(std::string_view value, std::size_t max_characters = 80);

}  // namespace jtx
