#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plant/characters.h"
#include "plant/extended.h"
#include "plant/numbers.h"

namespace jtx {

// The reading of one branch's target text, remembered with the bytes and the separator it was
// read with. A steady target is read on every controller run; reading it again gives the same
// value, so only a text or separator that differs from the last good reading is parsed. A
// rejected text is never remembered: it raises EConvertError on every reading.
class TargetReading {
 public:
  // As TextToExtended(text, separator).
  Extended Read(std::string_view text, DecimalSeparator separator) {
    if (Holds(text, separator)) return value_;
    return ReadAnew(text, separator);
  }
  // Where the last reading lies against a whole number: +1 above, -1 below, 0 equal.
  int Against(std::int64_t whole) const {
    if (!small_) return value_ > whole ? 1 : (value_ < whole ? -1 : 0);
    if (whole != floor_) return whole < floor_ ? 1 : -1;
    return is_whole_ ? 0 : 1;
  }
  // Whether the last reading was of this text with this separator.
  bool Holds(std::string_view text, DecimalSeparator separator) const {
    return known_ && separator == separator_ && SameText(text, text_);
  }

 private:
  Extended ReadAnew(std::string_view text, DecimalSeparator separator);

  std::string text_;
  DecimalSeparator separator_ = 0;
  Extended value_ = 0;
  // Its floor and whether it is whole, for a value well inside the 64-bit range: compared with
  // whole numbers without the x87 unit.
  std::int64_t floor_ = 0;
  bool is_whole_ = false;
  bool small_ = false;
  bool known_ = false;
};

// The truncated temperature of one branch, remembered with the offsets that give it: the
// controller reads it every run, while the offset changes only when the model runs, and then
// mostly within the same degree.
class TemperatureReading {
 public:
  // As TruncatedTemperature(offset). A NaN or an offset out of range raises on every reading.
  std::int64_t Read(double offset) {
    if (Holds(offset)) return value_;
    return ReadAnew(offset);
  }
  // Whether `offset` gives the temperature last read. NaN lies in no span.
  bool Holds(double offset) const { return known_ && low_ <= offset && offset <= high_; }

 private:
  std::int64_t ReadAnew(double offset);

  // Offsets from low_ to high_ give value_: the offset read, or the degree's whole span but a
  // margin at each end, where the extended sum might round onto the next whole number.
  double low_ = 0;
  double high_ = 0;
  std::int64_t value_ = 0;
  bool known_ = false;
};

// Where a branch's target lies against its temperature, as its valve controller asks every run:
// remembered with the target's text and separator and the offsets of the same temperature, so
// that a steady branch is compared without reading either anew.
class BranchReading {
 public:
  // The sign of target - temperature: the target read as TargetReading does, then the temperature
  // as TemperatureReading does, each raising as they do.
  int Order(std::string_view text, DecimalSeparator separator, double offset) {
    if (order_known_ && target_.Holds(text, separator) && temperature_.Holds(offset)) return order_;
    return OrderAnew(text, separator, offset);
  }

 private:
  int OrderAnew(std::string_view text, DecimalSeparator separator, double offset);

  TargetReading target_;
  TemperatureReading temperature_;
  int order_ = 0;
  bool order_known_ = false;
};

}  // namespace jtx
