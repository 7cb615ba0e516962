/*
 * Parses a target text only when it or the separator has changed.
 */
#include "plant/target_reading.h"

namespace jtx {

Extended TargetReading::Read(std::string_view text, DecimalSeparator separator) {
  if (known_ && separator == separator_ && text == text_) return value_;
  // Stays false if parsing or copying the text throws, so a half-updated reading is never reused.
  known_ = false;
  value_ = TextToExtended(text, separator);
  text_.assign(text);
  separator_ = separator;
  known_ = true;
  return value_;
}

}  // namespace jtx
