/*
 * Reads a target text into its parts and value and, strictly inside ±2^62, a 64-bit floor that
 * Against compares with whole numbers.
 */
#include "plant/target.h"

namespace jtx {

void TargetReading::Read(std::string_view text, DecimalSeparator separator) {
  *this = TargetReading();
  const auto form = ReadTargetForm(text, separator);
  if (!form) return;
  form_ = *form;
  const auto value = RoundToExtended(form_);
  if (!value) return;
  value_ = *value;
  number_ = true;
  small_ = value_ > -0x1p62L && value_ < 0x1p62L;
  if (small_) {
    const auto whole = static_cast<std::int64_t>(value_);
    is_whole_ = static_cast<Extended>(whole) == value_;
    // The cast drops the fraction toward zero: -2.5 gives -2, so its floor is -3, while -2.0 stays
    // -2.
    floor_ = value_ < 0 && !is_whole_ ? whole - 1 : whole;
  }
}

void TargetText::ReadAnew(DecimalSeparator separator) const {
  reading_.Read(Text(), separator);
  read_version_ = Version();
  read_separator_ = separator;
}

}  // namespace jtx
