#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "plant/characters.h"
#include "plant/extended.h"
#include "plant/numbers.h"

namespace jtx {

// The reading of one branch's target text, remembered with the bytes and the separator it was
// read with. A steady target is read on every controller run, twice; reading it again gives the
// same value, so only a text or separator that differs from the last good reading is parsed. A
// rejected text is never remembered: it raises EConvertError on every reading.
class TargetReading {
 public:
  // As TextToExtended(text, separator).
  Extended Read(std::string_view text, DecimalSeparator separator) {
    if (known_ && separator == separator_ && SameText(text, text_)) return value_;
    return ReadAnew(text, separator);
  }

 private:
  Extended ReadAnew(std::string_view text, DecimalSeparator separator);

  std::string text_;
  DecimalSeparator separator_ = 0;
  Extended value_ = 0;
  bool known_ = false;
};

// The truncated temperature of one branch, remembered with the offset it came from: the
// controller reads it twice a run, while the offset changes only when the model runs.
class TemperatureReading {
 public:
  // As TruncatedTemperature(offset). A NaN or an offset out of range raises on every reading.
  std::int64_t Read(double offset) {
    if (known_ && std::bit_cast<std::uint64_t>(offset) == offset_bits_) return value_;
    return ReadAnew(offset);
  }

 private:
  std::int64_t ReadAnew(double offset);

  std::uint64_t offset_bits_ = 0;
  std::int64_t value_ = 0;
  bool known_ = false;
};

}  // namespace jtx
