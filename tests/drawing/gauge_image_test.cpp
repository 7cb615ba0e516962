#include "drawing/gauge_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace jtx {
namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kOrange = 0xffff8000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff007fff;     // inverse of orange
constexpr QRgb kMagenta = 0xffff00ff;  // inverse of green

const QColor kBack(255, 128, 0);
const QColor kFore(0, 255, 0);

QFont DesignFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QImage Gauge(int percent, QSize size = QSize(25, 25), const QFont& font = DesignFont()) {
  return ComposeGaugeImage(size, percent, kBack, kFore, font);
}

bool IsText(QRgb pixel) {
  return pixel == kBlue || pixel == kMagenta;
}
bool IsBar(QRgb pixel) {
  return pixel == kGreen || pixel == kMagenta;
}

// The text cell placement below depends on the design metrics; say so plainly if they differ.
TEST(GaugeImage, DesignFontMetrics) {
  const QFontMetrics metrics(DesignFont());
  EXPECT_EQ(metrics.height(), 13);
  EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("100%")), 31);
}

TEST(GaugeImage, BarRowsAtTheNamedPercentages) {
  struct Case {
    int percent;
    int rows;  // bar rows, rising from row 23
  };
  const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {37, 8}, {50, 12}, {96, 23}, {100, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    const QImage image = Gauge(c.percent);
    ASSERT_EQ(image.size(), QSize(25, 25));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    for (int y = 1; y <= 23; ++y) {
      const bool bar_row = y >= 24 - c.rows;
      for (int x = 1; x <= 23; ++x) {
        ASSERT_EQ(IsBar(image.pixel(x, y)), bar_row) << x << "," << y;
      }
    }
  }
}

TEST(GaugeImage, FrameBlackAndOnlyFiveColoursAtEveryPercentage) {
  const std::set<QRgb> allowed = {kBlack, kOrange, kGreen, kBlue, kMagenta};
  for (int percent = 0; percent <= 100; ++percent) {
    SCOPED_TRACE(percent);
    const QImage image = Gauge(percent);
    int text = 0;
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 25; ++x) {
        const QRgb pixel = image.pixel(x, y);
        const bool frame = x == 0 || y == 0 || x == 24 || y == 24;
        if (frame) {
          ASSERT_EQ(pixel, kBlack) << x << "," << y;
        } else {
          // Any grey glyph edge would leave a colour outside this set after the exclusive or.
          ASSERT_TRUE(allowed.count(pixel)) << x << "," << y << " " << std::hex << pixel;
          ASSERT_NE(pixel, kBlack) << x << "," << y;
          text += IsText(pixel);
        }
      }
    }
    EXPECT_GT(text, 20);
  }
}

TEST(GaugeImage, TextStaysInItsCellAndChangesColourAtTheBarTop) {
  struct Case {
    int percent;
    int bar_top;  // first bar row
  };
  for (const Case c : {Case{0, 24}, Case{37, 16}, Case{50, 12}, Case{100, 1}}) {
    SCOPED_TRACE(c.percent);
    const QImage image = Gauge(c.percent);
    int blue = 0;
    int magenta = 0;
    for (int y = 1; y <= 23; ++y) {
      for (int x = 1; x <= 23; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (!IsText(pixel)) continue;
        EXPECT_GE(y, 5) << x << "," << y;  // cell rows (24 - 13) div 2 = 5 .. 17
        EXPECT_LE(y, 17) << x << "," << y;
        EXPECT_EQ(pixel, y >= c.bar_top ? kMagenta : kBlue) << x << "," << y;
        (pixel == kBlue ? blue : magenta)++;
      }
    }
    if (c.bar_top > 17) {
      EXPECT_EQ(magenta, 0);
    }
    if (c.bar_top <= 5) {
      EXPECT_EQ(blue, 0);
    }
    if (c.percent == 50) {
      EXPECT_GT(blue, 0);  // a glyph straddles the bar's top
      EXPECT_GT(magenta, 0);
    }
  }
}

TEST(GaugeImage, NarrowTextIsPlacedInItsCell) {
  // "0%" is 17 pixels wide: it starts at (24 - 17) div 2 = 3 and ends before 20. The cell's top
  // is row 5 and the font's ascent 10, so the digits rest on the baseline at row 15.
  const QImage image = Gauge(0);
  int left = 25;
  int right = -1;
  int top = 25;
  int bottom = -1;
  for (int y = 1; y <= 23; ++y) {
    for (int x = 1; x <= 23; ++x) {
      if (IsText(image.pixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GE(left, 3);
  EXPECT_LE(right, 19);
  EXPECT_GE(right - left, 10);  // both glyphs are there
  EXPECT_GE(top, 5);
  EXPECT_EQ(bottom, 14);
}

// Glyph pixels of a full gauge (all green, so text is magenta) as a set of (x, y).
std::set<std::pair<int, int>> TextPixels(const QImage& image) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == kMagenta) pixels.insert({x, y});
    }
  }
  return pixels;
}

TEST(GaugeImage, WideTextStartsLeftOfTheBoxAndIsCutAtBothInteriorEdges) {
  // "100%" is 31 pixels wide. Its left edge is (W - 1 - 31) div 2, truncated toward zero, so a
  // box one pixel too narrow starts it at 0 and a box two pixels too narrow at -1. A 41-wide box
  // shows the whole text at x 4; each narrower box must show exactly the part of that text that
  // falls inside its interior, shifted.
  const QImage reference = Gauge(100, QSize(41, 25));
  const std::set<std::pair<int, int>> whole = TextPixels(reference);
  ASSERT_FALSE(whole.empty());
  const int reference_left = 4;
  struct Case {
    int width;
    int left;
  };
  const Case cases[] = {{24, -4}, {25, -3}, {26, -3}, {30, -1}, {31, 0}, {32, 0}, {33, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::set<std::pair<int, int>> expected;
    for (const auto& [x, y] : whole) {
      const int shifted = x - reference_left + c.left;
      if (shifted >= 1 && shifted <= c.width - 2) expected.insert({shifted, y});
    }
    EXPECT_EQ(TextPixels(Gauge(100, QSize(c.width, 25))), expected);
  }
  // The 25-wide gauge really is cut: glyph pixels reach both interior edges.
  const std::set<std::pair<int, int>> cut = TextPixels(Gauge(100));
  const auto in_column = [&cut](int column) {
    for (const auto& [x, y] : cut) {
      if (x == column) return true;
    }
    return false;
  };
  EXPECT_TRUE(in_column(1));
  EXPECT_TRUE(in_column(23));
}

TEST(GaugeImage, TextCellMovesDownWithTheHeight) {
  // Top of the cell is (H - 1 - 13) div 2: 5 at 25, 6 at 27, 7 at 28, 4 at 23.
  const std::set<std::pair<int, int>> at25 = TextPixels(Gauge(100, QSize(25, 25)));
  for (const auto& [height, top] : {std::pair{27, 6}, std::pair{28, 7}, std::pair{23, 4}}) {
    SCOPED_TRACE(height);
    std::set<std::pair<int, int>> expected;
    for (const auto& [x, y] : at25) {
      if (y - 5 + top <= height - 2) expected.insert({x, y - 5 + top});
    }
    EXPECT_EQ(TextPixels(Gauge(100, QSize(25, height))), expected);
  }
}

TEST(GaugeImage, AntialiasedFontStillGivesBinaryGlyphs) {
  QFont font = DesignFont();
  font.setStyleStrategy(QFont::PreferAntialias);
  EXPECT_EQ(Gauge(50, QSize(25, 25), font), Gauge(50));
}

TEST(GaugeImage, LargeFontNeverTouchesTheFrame) {
  QFont font = DesignFont();
  font.setPixelSize(40);
  for (int percent : {0, 50, 100}) {
    const QImage image = Gauge(percent, QSize(25, 25), font);
    int text = 0;
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 25; ++x) {
        if (x == 0 || y == 0 || x == 24 || y == 24) {
          ASSERT_EQ(image.pixel(x, y), kBlack) << x << "," << y;
        } else {
          text += IsText(image.pixel(x, y));
        }
      }
    }
    EXPECT_GT(text, 0);
  }
}

TEST(GaugeImage, OutOfRangeInputs) {
  // Sizes too small for an interior give the frame alone, or nothing.
  EXPECT_TRUE(Gauge(50, QSize(0, 0)).isNull());
  EXPECT_TRUE(Gauge(50, QSize(-3, 25)).isNull());
  for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(2, 25), QSize(25, 2)}) {
    const QImage image = Gauge(50, size);
    ASSERT_EQ(image.size(), size);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) ASSERT_EQ(image.pixel(x, y), kBlack);
    }
  }
  // A percentage outside 0..100 still keeps the bar inside the interior.
  const QImage over = Gauge(250);
  const QImage under = Gauge(-20);
  for (int y = 1; y <= 23; ++y) {
    EXPECT_TRUE(IsBar(over.pixel(22, y))) << y;
    EXPECT_FALSE(IsBar(under.pixel(22, y))) << y;
  }
  EXPECT_EQ(over.pixel(22, 0), kBlack);
  EXPECT_EQ(under.pixel(22, 24), kBlack);
}

TEST(GaugeImage, ColoursAreTakenOpaque) {
  const QImage translucent = ComposeGaugeImage(QSize(25, 25), 50, QColor(255, 128, 0, 60),
                                               QColor(0, 255, 0, 0), DesignFont());
  EXPECT_EQ(translucent, Gauge(50));
}

TEST(GaugeImage, SameInputsSamePixels) {
  EXPECT_EQ(Gauge(37), Gauge(37));
  EXPECT_NE(Gauge(37), Gauge(38));
}

// The text as drawn once and kept: one bit a pixel or full colour, it composes the same gauge.
TEST(GaugeImage, TheTextComposesTheSameInEitherForm) {
  for (int percent : {0, 37, 50, 100}) {
    SCOPED_TRACE(percent);
    const QImage bits = GaugeTextImage(QSize(25, 25), percent, DesignFont());
    ASSERT_EQ(bits.format(), QImage::Format_Mono) << "binary glyphs are kept one bit a pixel";
    const QImage full = bits.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(ComposeGaugeImage(QSize(25, 25), percent, kBack, kFore, full), Gauge(percent));
    EXPECT_EQ(ComposeGaugeImage(QSize(25, 25), percent, kBack, kFore, bits), Gauge(percent));
  }
  // A text of the wrong size draws no gauge rather than pixels of another.
  EXPECT_TRUE(ComposeGaugeImage(QSize(25, 25), 5, kBack, kFore,
                                GaugeTextImage(QSize(30, 25), 5, DesignFont()))
                  .isNull());
}

TEST(GaugeTextCache, KeepsEachTextOncePerFontAndSize) {
  GaugeTextCache cache;
  QFont large = DesignFont();
  large.setPixelSize(16);
  const qint64 first = cache.Text(QSize(25, 25), 37, DesignFont()).cacheKey();
  EXPECT_EQ(cache.Text(QSize(25, 25), 37, DesignFont()).cacheKey(), first) << "drawn again";

  // More fonts and sizes than it keeps, in turn: every answer is the text of its own inputs.
  struct Case {
    QSize size;
    int percent;
    QFont font;
  };
  std::vector<Case> cases;
  for (int round = 0; round < 3; ++round) {
    for (int height : {25, 30, 35}) {
      for (const QFont& font : {DesignFont(), large}) {
        for (int percent : {0, 37, 100, 101, -1})
          cases.push_back({QSize(25, height), percent, font});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size.height() << " " << c.percent << " " << c.font.pixelSize());
    ASSERT_EQ(cache.Text(c.size, c.percent, c.font), GaugeTextImage(c.size, c.percent, c.font));
  }
}

}  // namespace
}  // namespace jtx
