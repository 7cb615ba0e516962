#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "plant/extended.h"
#include "plant/numbers.h"
#include "plant/values.h"

namespace jtx {

// What a target text says as a number, read with one decimal separator: its parts and its value,
// or that it is no number (not in the accepted form, or beyond the extended range).
class TargetReading {
 public:
  bool IsNumber() const { return number_; }
  // Only of a number.
  Extended Value() const { return value_; }
  // The text's parts; only of a text in the accepted form. They view the text it was read from.
  const TargetForm& Form() const { return form_; }
  // Where a number lies against a whole number: +1 above, -1 below, 0 equal.
  int Against(std::int64_t whole) const {
    if (!small_) return value_ > whole ? 1 : (value_ < whole ? -1 : 0);
    if (whole != floor_) return whole < floor_ ? 1 : -1;
    return is_whole_ ? 0 : 1;
  }

 private:
  friend class TargetText;
  void Read(std::string_view text, DecimalSeparator separator);

  TargetForm form_;
  Extended value_ = 0;
  bool number_ = false;
  // Its floor and whether it is whole, for a value well inside the 64-bit range: compared with
  // whole numbers without the x87 unit.
  std::int64_t floor_ = 0;
  bool is_whole_ = false;
  bool small_ = false;
};

// The text of a branch's target, and the one reading of it that every reader shares (the valve
// controller, the fieldbus, the recording): made once for each text and separator, since a steady
// target is read on every run of its controller.
class TargetText : public TextValue {
 public:
  using TextValue::TextValue;

  const TargetReading& Reading(DecimalSeparator separator) const {
    if (read_version_ != Version() || read_separator_ != separator) ReadAnew(separator);
    return reading_;
  }

 private:
  void ReadAnew(DecimalSeparator separator) const;

  mutable TargetReading reading_;
  mutable std::uint64_t read_version_ = std::numeric_limits<std::uint64_t>::max();
  mutable DecimalSeparator read_separator_ = 0;
};

}  // namespace jtx
