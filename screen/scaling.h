#pragma once

#include <QRect>

#include <cstdint>

namespace jtx {

// The layout was made for this resolution and this height of "0" in the window font.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignTextHeight = 13;
inline constexpr int kDesignFontPixels = 11;

// a * b / c to the nearest whole number, halves away from zero; c must not be 0.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c);

// The window font's pixel height on a screen of `pixels_per_inch` logical dots per inch.
int FontPixelSizeFor(int pixels_per_inch);

// A control's box scaled by new_text_height / old_text_height: the left and top edges are
// scaled, and so are the right and bottom edges (left + width, top + height), so neighbouring
// boxes keep touching.
QRect ScaleBox(const QRect& box, int new_text_height, int old_text_height = kDesignTextHeight);

}  // namespace jtx
