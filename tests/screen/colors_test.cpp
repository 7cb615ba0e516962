/*
 * Checks the numeric form of colours, how they resolve against a palette, and how fonts and boxes
 * scale. A colour value is either a plain RGB number or a system index marked by its top bit, and
 * only the latter depends on the palette. Scaling rounds to whole pixels, so the expected numbers
 * are picked to show where the rounding falls.
 */
#include <QPalette>

#include <cstdint>

#include <gtest/gtest.h>

#include "screen/colors.h"
#include "screen/scaling.h"

namespace jtx {
namespace {

TEST(Colours, NamedValuesAreSystemIndicesOrRgb) {
  struct Case {
    const char* name;
    TColor value;
    std::uint32_t expected;
  };
  // RGB values keep red in the lowest byte: orange is 255 + 128 * 256 = 33023. System colours are
  // 0x80000000 plus their index.
  const Case cases[] = {
      {"clActiveCaption", clActiveCaption, 0x80000002u},
      {"clWindow", clWindow, 0x80000005u},
      {"clWindowText", clWindowText, 0x80000008u},
      {"clBtnFace", clBtnFace, 0x8000000Fu},
      {"clBtnShadow", clBtnShadow, 0x80000010u},
      {"clBtnHighlight", clBtnHighlight, 0x80000014u},
      {"clInfoText", clInfoText, 0x80000017u},
      {"clInfoBk", clInfoBk, 0x80000018u},
      {"clBlack", clBlack, 0x000000u},
      {"clWhite", clWhite, 0xFFFFFFu},
      {"clLime", clLime, 0x00FF00u},
      {"gauge orange", RgbColor(255, 128, 0), 33023u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_TRUE(IsSystemColor(clBtnFace));
  EXPECT_FALSE(IsSystemColor(clWhite));
}

TEST(Colours, SystemColoursFollowTheDesktopPalette) {
  QPalette palette;
  struct Role {
    QPalette::ColorRole role;
    QColor colour;
  };
  // Each role gets its own colour, so a lookup through the wrong role cannot pass by chance.
  // Window, WindowText and Mid are expected by no case below: clWindow has to come from Base and
  // clWindowText from Text.
  const Role roles[] = {
      {QPalette::Button, QColor(1, 2, 3)},         {QPalette::Light, QColor(4, 5, 6)},
      {QPalette::Dark, QColor(7, 8, 9)},           {QPalette::Base, QColor(10, 11, 12)},
      {QPalette::Text, QColor(13, 14, 15)},        {QPalette::Highlight, QColor(16, 17, 18)},
      {QPalette::ToolTipBase, QColor(19, 20, 21)}, {QPalette::ToolTipText, QColor(22, 23, 24)},
      {QPalette::Window, QColor(25, 26, 27)},      {QPalette::WindowText, QColor(28, 29, 30)},
      {QPalette::Mid, QColor(31, 32, 33)},
  };
  for (const Role& r : roles) palette.setColor(QPalette::Active, r.role, r.colour);

  struct Case {
    const char* name;
    TColor colour;
    QColor expected;
  };
  // Indices without a colour resolve to black.
  const Case cases[] = {
      {"clBtnFace", clBtnFace, QColor(1, 2, 3)},
      {"clBtnHighlight", clBtnHighlight, QColor(4, 5, 6)},
      {"clBtnShadow", clBtnShadow, QColor(7, 8, 9)},
      {"clWindow", clWindow, QColor(10, 11, 12)},
      {"clWindowText", clWindowText, QColor(13, 14, 15)},
      {"clActiveCaption", clActiveCaption, QColor(16, 17, 18)},
      {"clInfoBk", clInfoBk, QColor(19, 20, 21)},
      {"clInfoText", clInfoText, QColor(22, 23, 24)},
      {"orange", 33023, QColor(255, 128, 0)},
      {"clLime", clLime, QColor(0, 255, 0)},
      {"unassigned index 25", SystemColor(25), QColor(0, 0, 0)},
      {"index beyond the scheme", SystemColor(0xC8), QColor(0, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveColor(c.colour, palette), c.expected) << c.name;
}

TEST(Scaling, WindowFontHeightFollowsTheResolution) {
  struct Case {
    int dpi, pixels;
  };
  // The sizes agree with 11 * dpi / 96 rounded to nearest, halves up: 144 dpi gives 16.5 and so
  // 17.
  const Case cases[] = {{96, 11}, {120, 14}, {144, 17}, {72, 8}, {192, 22}};
  for (const Case& c : cases) EXPECT_EQ(FontPixelSizeFor(kForm1, c.dpi), c.pixels) << c.dpi;
}

TEST(Scaling, BoxesScaleByTheirEdges) {
  struct Case {
    QRect box;
    int new_height;
    QRect expected;
  };
  // Both edges are scaled and rounded, and the size is their difference. In the third case the top
  // 192 goes to 236 and the bottom 241 to 297, a height of 61, while scaling the height 49 alone
  // would give 60.
  const Case cases[] = {
      {QRect(288, 168, 25, 25), 16, QRect(354, 207, 31, 31)},
      {QRect(64, 104, 633, 393), 16, QRect(79, 128, 779, 484)},
      {QRect(40, 192, 9, 49), 16, QRect(49, 236, 11, 61)},
      {QRect(13, 13, 13, 13), 12, QRect(12, 12, 12, 12)},
      {QRect(-13, 0, 26, 13), 26, QRect(-26, 0, 52, 26)},
      {QRect(288, 168, 25, 25), 13, QRect(288, 168, 25, 25)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleBox(c.box, c.new_height, 13), c.expected)
        << c.box.x() << "," << c.box.y() << " by " << c.new_height << "/13";
  }
}

}  // namespace
}  // namespace jtx
