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
  low_ = high_ = offset;
  // Every offset a margin inside the span of offsets whose sum truncates to this value makes a
  // sum whose extended rounding, far finer than the margin, cannot reach either end of the span.
  // The bounds are exact in doubles for temperatures of this size.
  constexpr double kMargin = 0x1p-20;
  if (value_ > -0x1p30 && value_ < 0x1p30) {
    // Truncation goes toward zero: the degree of a positive temperature reaches up to the next
    // whole number, a negative one's down to the one below, and 0's both ways.
    const auto whole = static_cast<double>(value_);
    const double low = (value_ > 0 ? whole : whole - 1.0) - 20.0 + kMargin;
    const double high = (value_ < 0 ? whole : whole + 1.0) - 20.0 - kMargin;
    if (low <= offset && offset <= high) {
      low_ = low;
      high_ = high;
    }
  }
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
