#include "plant/readings.h"
namespace jtx {

Extended TargetReading::ReadAnew(std::string_view text, DecimalSeparator separator) {
  known_ = false;
  value_ = TextToExtended(text, separator);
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
  const Extended target = target_.Read(text, separator);
  const auto temperature = static_cast<Extended>(temperature_.Read(offset));
  order_ = target > temperature ? 1 : (target < temperature ? -1 : 0);
  order_known_ = true;
  return order_;
}

}  // namespace jtx
