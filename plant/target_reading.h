#pragma once

#include <string>
#include <string_view>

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
  Extended Read(std::string_view text, DecimalSeparator separator);

 private:
  std::string text_;
  DecimalSeparator separator_ = 0;
  Extended value_ = 0;
  bool known_ = false;
};

}  // namespace jtx
