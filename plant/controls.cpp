/*
 * Carries out the writes that the inline setters let through, storing the new value before calling
 * the viewer, so that a viewer reads the new state.
 */
#include "plant/controls.h"

#include <cmath>

namespace jtx {

std::int32_t Gauge::PercentDone() const {
  if (max_ == min_) return 0;
  const double percent =
      (static_cast<double>(progress_) - min_) * 100.0 / (static_cast<double>(max_) - min_);
  return static_cast<std::int32_t>(std::trunc(percent));
}

void Gauge::Change(std::int32_t value) {
  if (value < min_) {
    value = min_;
  } else if (value > max_) {
    value = max_;
  }
  if (value == progress_) return;
  // On a scale of 0 to 200, both 4 and 5 show 2 percent, so that step is not announced.
  const std::int32_t shown_before = PercentDone();
  progress_ = value;
  if (PercentDone() != shown_before && on_percent_changed_) on_percent_changed_();
}

void TextValue::Change(std::string_view text) {
  text_.assign(text);
  if (on_change_) on_change_();
}

void Visibility::Change(bool visible) {
  visible_ = visible;
  if (on_change_) on_change_();
}

}  // namespace jtx
