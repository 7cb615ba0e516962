/*
 * Scales the form's font and control boxes from design size to screen size.
 */
#include "screen/scaling.h"

#include <cstdint>

#include "drawing/rounding.h"

namespace jtx {

int FontPixelSizeFor(const FormRecord& form, int pixels_per_inch) {
  return static_cast<int>(MulDiv(form.font_pixels, pixels_per_inch, form.pixels_per_inch));
}

QRect ScaleBox(const QRect& box, int new_text_height, int old_text_height) {
  const auto scale = [&](std::int64_t v) {
    return static_cast<int>(MulDiv(v, new_text_height, old_text_height));
  };
  const int left = scale(box.left());
  const int top = scale(box.top());
  // The width is the distance between scaled edges: at 3/2, left 10 and width 20 give edges 15 and
  // 45, so 30. The 64-bit sum cannot overflow int.
  const int width = scale(std::int64_t{box.left()} + box.width()) - left;
  const int height = scale(std::int64_t{box.top()} + box.height()) - top;
  return QRect(left, top, width, height);
}

}  // namespace jtx
