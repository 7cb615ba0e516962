#include "screen/scaling.h"

namespace jtx {

std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product = a * b;
  const bool negative = (product < 0) != (c < 0);
  if (product < 0) product = -product;
  if (c < 0) c = -c;
  const std::int64_t magnitude = (product + c / 2) / c;
  return negative ? -magnitude : magnitude;
}

int FontPixelSizeFor(int pixels_per_inch) {
  return static_cast<int>(MulDivRound(kDesignFontPixels, pixels_per_inch, kDesignPixelsPerInch));
}

QRect ScaleBox(const QRect& box, int new_text_height, int old_text_height) {
  const auto scale = [&](std::int64_t v) {
    return static_cast<int>(MulDivRound(v, new_text_height, old_text_height));
  };
  const int left = scale(box.left());
  const int top = scale(box.top());
  const int width = scale(std::int64_t{box.left()} + box.width()) - left;
  const int height = scale(std::int64_t{box.top()} + box.height()) - top;
  return QRect(left, top, width, height);
}

}  // namespace jtx
