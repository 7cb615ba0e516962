/*
 * Draws the pump picture, the converter picture and the application icon and compares their pixels
 * with fixed expectations. For the two pictures a count of every colour over the whole image
 * catches a stray or missing pixel, and probes and row scans then pin down where the shapes lie.
 * The icon has no fixed counts: it is held to a sixteen-colour palette with on-or-off
 * transparency, and to the PNG file that the macro JTX_ICON_PNG names. A deliberate change to a
 * drawing therefore needs its counts and probes changed with it, or for the icon a newly written
 * PNG.
 */
#include "drawing/pictures.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace jtx {
namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kGreen = 0xff008000;
constexpr QRgb kNavy = 0xff000080;
constexpr QRgb kPurple = 0xff800080;
constexpr QRgb kSilver = 0xffc0c0c0;
constexpr QRgb kLime = 0xff00ff00;
constexpr QRgb kWhite = 0xffffffff;

// Only colours that occur get an entry, so comparing the result with an expected map also fails on
// a colour nobody listed.
std::map<QRgb, int> CountColours(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  return counts;
}

TEST(PumpPicture, CountsAndProbesInBothStates) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    const QRgb disc = running ? kLime : kWhite;
    const QImage image = PumpPicture(running);
    ASSERT_EQ(image.size(), QSize(25, 25));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // The counts add up to 625, which is 25 by 25, so no pixel is left for a fourth colour.
    const std::map<QRgb, int> expected = {{kSilver, 136}, {kBlack, 197}, {disc, 292}};
    EXPECT_EQ(CountColours(image), expected);
    EXPECT_EQ(image.pixel(3, 12), disc);
    EXPECT_EQ(image.pixel(12, 12), kBlack);
    EXPECT_EQ(image.pixel(0, 0), kSilver);
    EXPECT_EQ(image.pixel(24, 24), kSilver);
  }
}

TEST(PumpPicture, TriangleShape) {
  const QImage image = PumpPicture(true);
  // The tip: the only black pixel of row 3 apart from the two outline pixels.
  for (int x = 5; x <= 19; ++x) {
    EXPECT_EQ(image.pixel(x, 3), x == 12 ? kBlack : kLime) << "column " << x;
  }
  // Widest at rows 18 and 19: columns 6..18, three disc pixels short of the outline each side.
  for (int y : {18, 19}) {
    for (int x = 3; x <= 21; ++x) {
      EXPECT_EQ(image.pixel(x, y), x >= 6 && x <= 18 ? kBlack : kLime) << x << "," << y;
    }
    EXPECT_EQ(image.pixel(2, y), kBlack);
    EXPECT_EQ(image.pixel(22, y), kBlack);
  }
  // Disc colour again below the triangle.
  for (int y = 20; y <= 23; ++y) EXPECT_EQ(image.pixel(12, y), kLime) << "row " << y;
}

// The 292 differing pixels are the full disc count of the test above, so outline, triangle and
// corners have to be identical in both states.
TEST(PumpPicture, StatesDifferOnlyInTheDisc) {
  const QImage running = PumpPicture(true);
  const QImage stopped = PumpPicture(false);
  int differing = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      if (running.pixel(x, y) == stopped.pixel(x, y)) continue;
      ++differing;
      EXPECT_EQ(running.pixel(x, y), kLime);
      EXPECT_EQ(stopped.pixel(x, y), kWhite);
    }
  }
  EXPECT_EQ(differing, 292);
}

TEST(ConverterPicture, Counts) {
  const QImage image = ConverterPicture();
  ASSERT_EQ(image.size(), QSize(60, 60));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  // These add up to 3600, the whole 60 by 60 image. The navy share follows from the frame depths
  // tested below: 120 for the two full rows, 68 for rows 1 to 5 and 54 to 58, and 96 for the 48
  // rows between, 284 in all.
  const std::map<QRgb, int> expected = {{kNavy, 284}, {kPurple, 2703}, {kGreen, 528}, {kBlack, 85}};
  EXPECT_EQ(CountColours(image), expected);
}

TEST(ConverterPicture, FrameDepthPerRow) {
  const QImage image = ConverterPicture();
  // Navy pixels at each end of a row, by row.
  const std::map<int, int> depth = {{0, 60}, {1, 6},  {2, 4},  {3, 3},  {4, 2},  {5, 2},
                                    {6, 1},  {29, 1}, {30, 1}, {53, 1}, {54, 2}, {55, 2},
                                    {56, 3}, {57, 4}, {58, 6}, {59, 60}};
  for (const auto& [row, n] : depth) {
    // Both scans stop at 60, so a row that is navy throughout, such as row 0, counts 60 from
    // either end without reading outside the image.
    int left = 0;
    while (left < 60 && image.pixel(left, row) == kNavy) ++left;
    int right = 0;
    while (right < 60 && image.pixel(59 - right, row) == kNavy) ++right;
    EXPECT_EQ(left, n) << "row " << row;
    EXPECT_EQ(right, n) << "row " << row;
  }
}

TEST(ConverterPicture, Probes) {
  const QImage image = ConverterPicture();
  struct Probe {
    int x, y;
    QRgb colour;
  };
  // Many probes come in neighbouring pairs that fix an edge to the pixel: purple at 11,7 beside
  // green at 12,7 puts the display's left edge at column 12. Likewise navy at 5,1 and purple at
  // 6,1 agree with the frame depth of 6 in row 1.
  const Probe probes[] = {
      {12, 7, kGreen},   {47, 18, kGreen},  {11, 7, kPurple},  {48, 18, kPurple},  // display
      {12, 19, kPurple}, {12, 23, kGreen},  {15, 25, kGreen},  {16, 24, kPurple},  // keys
      {17, 24, kGreen},  {21, 24, kPurple}, {22, 29, kPurple}, {23, 29, kGreen},
      {31, 30, kGreen},  {32, 30, kPurple}, {12, 27, kPurple}, {28, 31, kPurple},
      {15, 36, kBlack},  {20, 36, kBlack},  {21, 36, kPurple}, {19, 40, kBlack},  // F
      {20, 40, kPurple}, {16, 41, kPurple}, {15, 45, kBlack},  {15, 46, kPurple},
      {23, 36, kBlack},  {23, 45, kBlack},  {24, 40, kPurple}, {22, 40, kPurple},  // I
      {39, 53, kBlack},  {52, 56, kBlack},  {53, 56, kPurple}, {39, 57, kPurple},  // bar
      {0, 0, kNavy},     {5, 1, kNavy},     {6, 1, kPurple},   {1, 6, kPurple},    // frame
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

bool IsVga(QRgb rgb) {
  // The entries carry no alpha, so the lookup masks it off first: 0xff008080 is looked up as
  // 0x008080.
  static const std::set<QRgb> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                     0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
  return vga.count(rgb & 0xffffff) == 1;
}

TEST(ApplicationIcon, SixteenColoursWithAMask) {
  const QImage icon = ApplicationIcon();
  ASSERT_EQ(icon.size(), QSize(32, 32));
  EXPECT_TRUE(icon.hasAlphaChannel());
  int transparent = 0;
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = icon.pixel(x, y);
      // A pixel is either fully transparent or fully opaque. The colour is checked only for opaque
      // ones.
      if (qAlpha(pixel) == 0) {
        ++transparent;
      } else {
        ++opaque;
        EXPECT_EQ(qAlpha(pixel), 255) << x << "," << y;
        EXPECT_TRUE(IsVga(pixel)) << x << "," << y << " " << std::hex << pixel;
      }
    }
  }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(opaque, 32 * 32 / 4);  // a picture, not a speck
}

TEST(ApplicationIcon, CommittedPngMatches) {
  QImage png(QStringLiteral(JTX_ICON_PNG));
  ASSERT_FALSE(png.isNull()) << "cannot read " << JTX_ICON_PNG
                             << "; write it with jtx-drawing-export drawing/assets";
  // Both images are brought to one format, so the comparison does not depend on how the PNG
  // happens to be stored.
  png = png.convertToFormat(QImage::Format_ARGB32);
  const QImage icon = ApplicationIcon().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(png.size(), icon.size());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb a = png.pixel(x, y);
      const QRgb b = icon.pixel(x, y);
      // A transparent pixel's colour carries no meaning.
      if (qAlpha(a) == 0 && qAlpha(b) == 0) continue;
      EXPECT_EQ(a, b) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace jtx
