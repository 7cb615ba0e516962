#include "plant/readings.h"
namespace jtx {

Extended TargetReading::ReadAnew(std::string_view text, DecimalSeparator separator) {
  known_ = false;
  value_ = TextToExtended(text, separator);
  small_ = value_ > -0x1p62L && value_ < 0x1p62L;
  if (small_) {
    const auto whole = static_cast<std::int64_t>(value_);
    is_whole_ = static_cast<Extended>(whole) == value_;
    floor_ = value_ < 0 && !is_whole_ ? whole - 1 : whole;
  }
  text_.assign(text);
  separator_ = separator;
  known_ = true;
  return value_;
}

std::int64_t TemperatureReading::ReadAnew(double offset) {
  known_ = false;
  value_ = TruncatedTemperature(offset);
  offset_bits_ = std::bit_cast<std::uint64_t>(offset);
  known_ = true;
  return value_;
}

int BranchReading::OrderAnew(std::string_view text, DecimalSeparator separator, double offset) {
  order_known_ = false;
  target_.Read(text, separator);
  order_ = target_.Against(temperature_.Read(offset));
  order_known_ = true;
  return order_;
}

}  // namespace jtx
