/*
 * Builds three small images pixel by pixel from constant tables: the pump and the icon from letter
 * maps, the converter from layers of filled areas. The tables are checked at compile time, which
 * lets the painting loops index rows and scan lines without bounds tests. Each call returns a new
 * image and keeps no state.
 */
#include "drawing/pictures.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "drawing/assets/converter_steps.h"
#include "drawing/assets/icon_map.h"
#include "drawing/assets/pump_map.h"
#include "drawing/assets/vga_palette.h"

namespace jtx {

namespace {

namespace p = pictures;

// N is both the number of rows and the length each must have; a shorter row would be read past its
// end.
template <std::size_t N>
constexpr bool RowsAreSquare(const std::array<std::string_view, N>& rows) {
  for (std::string_view row : rows) {
    if (row.size() != N) return false;
  }
  return true;
}

// PumpPicture paints any letter but X and o as the corner colour, so a mistyped one would pass
// unnoticed without this check.
constexpr bool PumpLettersKnown() {
  for (std::string_view row : p::kPumpMap) {
    for (char c : row) {
      if (c != 'X' && c != 'o' && c != '.') return false;
    }
  }
  return true;
}

constexpr std::optional<p::Vga> IconInk(char letter) {
  for (const p::IconInk& ink : p::kIconInks) {
    if (ink.letter == letter) return ink.colour;
  }
  return std::nullopt;
}

constexpr bool IconLettersKnown() {
  for (std::string_view row : p::kIconMap) {
    for (char c : row) {
      // The full stop is tested first because IconInk finds no entry for it either.
      if (c != '.' && !IconInk(c)) return false;
    }
  }
  return true;
}

static_assert(RowsAreSquare(p::kPumpMap) && PumpLettersKnown());
static_assert(RowsAreSquare(p::kIconMap) && IconLettersKnown());

constexpr bool BlocksInside() {
  for (const p::Block& b : p::kConverterBlocks) {
    // Ranges are inclusive, so 59 is the last valid column or row.
    if (b.left < 0 || b.top < 0 || b.left > b.right || b.top > b.bottom ||
        b.right >= p::kConverterSize || b.bottom >= p::kConverterSize) {
      return false;
    }
  }
  return true;
}
static_assert(BlocksInside());

// The palette holds no alpha; without the top byte an ARGB32 pixel would be fully transparent.
// Lime becomes 0xFF00FF00.
QRgb Opaque(p::Vga colour) {
  return 0xff000000u | p::kVgaRgb[colour];
}

}  // namespace

QImage PumpPicture(bool running) {
  const QRgb disc = Opaque(running ? p::kLime : p::kWhite);
  const QRgb outline = Opaque(p::kBlack);
  const QRgb corner = Opaque(p::kSilver);
  QImage image(p::kPumpSize, p::kPumpSize, QImage::Format_RGB32);
  for (int y = 0; y < p::kPumpSize; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::string_view row = p::kPumpMap[static_cast<std::size_t>(y)];
    for (int x = 0; x < p::kPumpSize; ++x) {
      const char c = row[static_cast<std::size_t>(x)];
      line[x] = c == 'X' ? outline : c == 'o' ? disc : corner;
    }
  }
  return image;
}

QImage ConverterPicture() {
  constexpr int size = p::kConverterSize;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Opaque(p::kConverterBody));
  const QRgb frame = Opaque(p::kConverterFrame);
  for (int y = 0; y < size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Distance to the nearer edge, so top and bottom mirror: rows 2 and 57 both give 2, a depth of
    // 4, painting columns 0..3 and 56..59.
    const auto from_edge = static_cast<std::size_t>(std::min(y, size - 1 - y));
    const int depth = from_edge < p::kConverterFrameDepth.size()
                          ? std::min(p::kConverterFrameDepth[from_edge], size)
                          : p::kConverterFrameSide;
    // On the edge rows depth is the full width, so the two writes cross and cover each pixel
    // twice, harmlessly.
    for (int i = 0; i < depth; ++i) {
      line[i] = frame;
      line[size - 1 - i] = frame;
    }
  }
  // Runs last, in table order, so blocks cover the body and frame.
  for (const p::Block& b : p::kConverterBlocks) {
    const QRgb colour = Opaque(b.colour);
    for (int y = b.top; y <= b.bottom; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = b.left; x <= b.right; ++x) line[x] = colour;
    }
  }
  return image;
}

QImage ApplicationIcon() {
  // Needs an alpha channel, unlike the other two pictures, since pixels without an ink are stored
  // as zero, fully transparent.
  QImage image(p::kIconSize, p::kIconSize, QImage::Format_ARGB32);
  for (int y = 0; y < p::kIconSize; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::string_view row = p::kIconMap[static_cast<std::size_t>(y)];
    for (int x = 0; x < p::kIconSize; ++x) {
      const std::optional<p::Vga> ink = IconInk(row[static_cast<std::size_t>(x)]);
      line[x] = ink ? Opaque(*ink) : 0x00000000u;
    }
  }
  return image;
}

}  // namespace jtx
