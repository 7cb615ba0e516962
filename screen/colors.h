#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace jtx {

// A colour value: RGB with red in the low byte, or a system colour (0x80 in the high byte, the
// index of a colour of the desktop's scheme in the low byte), resolved only when drawing.
using TColor = std::uint32_t;

inline constexpr TColor kSystemColorFlag = 0x80000000u;

constexpr TColor RgbColor(int red, int green, int blue) {
  return static_cast<TColor>(red & 0xFF) | (static_cast<TColor>(green & 0xFF) << 8) |
         (static_cast<TColor>(blue & 0xFF) << 16);
}
constexpr TColor SystemColor(int index) {
  return kSystemColorFlag | static_cast<TColor>(index & 0xFF);
}
constexpr bool IsSystemColor(TColor color) {
  return (color & 0xFF000000u) == kSystemColorFlag;
}

inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clBlack = RgbColor(0, 0, 0);
inline constexpr TColor clWhite = RgbColor(255, 255, 255);
inline constexpr TColor clLime = RgbColor(0, 255, 0);

// The RGB colour to draw with. System colours follow the desktop palette given (the
// application's palette by default), and an index the scheme does not know draws black; any other
// value draws the RGB of its low three bytes.
QColor ResolveColor(TColor color, const QPalette& palette);
QColor ResolveColor(TColor color);

}  // namespace jtx
