/*
 * Checks the hint box from its helpers up to the shown widget. Placement, cursor drop, text size
 * and font come first, against worked numbers or Qt's own metrics. The window tests then predict
 * the widget's size and position from HintTextSize and kDefaultCursorHeight, so they show that
 * widget and helpers agree, not that the helpers are right.
 */
#include "shell/hint_window.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

namespace jtx {
namespace {

struct Placement {
  const char* name;
  QPoint cursor;
  QSize box;
  QRect expected;
};

class PlaceHintBoxTest : public testing::TestWithParam<Placement> {};

TEST_P(PlaceHintBoxTest, BelowThePointerAndInsideTheDesktop) {
  const Placement& p = GetParam();
  // A desktop with a panel of 30 pixels at its top.
  const QRect available(0, 30, 1280, 994);
  EXPECT_EQ(PlaceHintBox(p.box, p.cursor, 20, available), p.expected);
}

// The area spans x 0 to 1279 and y 30 to 1023. "right" is pulled back to 1280 - 160 = 1120;
// "bottom" would start at 1035 and moves up to 1024 - 19 = 1005. "wider" cannot fit, so its left
// edge wins. "above" gives 0 + 20 = 20, which the panel pushes down to 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceHintBoxTest,
    testing::Values(Placement{"plain", {420, 180}, {160, 19}, {420, 200, 160, 19}},
                    Placement{"right", {1200, 180}, {160, 19}, {1120, 200, 160, 19}},
                    Placement{"bottom", {420, 1015}, {160, 19}, {420, 1005, 160, 19}},
                    Placement{"corner", {1279, 1023}, {160, 19}, {1120, 1005, 160, 19}},
                    Placement{"wider", {5, 40}, {1300, 19}, {0, 60, 1300, 19}},
                    Placement{"above", {100, 0}, {160, 19}, {100, 30, 160, 19}}),
    [](const testing::TestParamInfo<Placement>& test) { return std::string(test.param.name); });

TEST(CursorDropTest, ImageHeightBelowTheHotSpot) {
  QPixmap image(32, 32);
  image.fill(Qt::black);
  // The drop is the image height less the hot spot's y: 32 - 10 = 22 here, 24 - 4 = 20 for the
  // bitmap. A stock shape carries no image to measure, so the default height stands in.
  EXPECT_EQ(CursorDrop(QCursor(image, 5, 10)), 22);
  QBitmap bits(16, 24);
  bits.fill(Qt::color1);
  EXPECT_EQ(CursorDrop(QCursor(bits, bits, 0, 4)), 20);
  EXPECT_EQ(CursorDrop(QCursor(Qt::ArrowCursor)), kDefaultCursorHeight);
}

TEST(HintTextSizeTest, WrapsAtTheGivenWidth) {
  const QFontMetrics metrics(HintFont());
  const QString text = QStringLiteral("čerpadlo č.1 - ovládání frekvenčním měničem 0 - 100%");
  const QSize one_line = HintTextSize(metrics, text, 5000);
  EXPECT_EQ(one_line.height(), metrics.height());
  EXPECT_NEAR(one_line.width(), metrics.horizontalAdvance(text), 2);  // glyph overhang
  const QSize wrapped = HintTextSize(metrics, text, one_line.width() / 2);
  EXPECT_LE(wrapped.width(), one_line.width() / 2);
  EXPECT_GE(wrapped.height(), 2 * metrics.height());
}

TEST(HintFontTest, TheSystemTooltipFontOrEightPoints) {
  const QFont saved = QApplication::font("QTipLabel");
  // A class without a font of its own gets the application font from this lookup, so a difference
  // means one was set. The setting is global, hence the restore at the end.
  const bool had_own = saved != QApplication::font();
  if (!had_own) {
    EXPECT_EQ(HintFont().pointSize(), 8);
  }
  QFont tip = QApplication::font();
  tip.setPointSize(13);
  QApplication::setFont(tip, "QTipLabel");
  EXPECT_EQ(HintFont().pointSize(), 13);
  QApplication::setFont(had_own ? saved : QApplication::font(), "QTipLabel");
}

TEST(HintWindowTest, LooksLikeAHintAndNeverTakesFocus) {
  HintWindow box;
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(box.testAttribute(Qt::WA_ShowWithoutActivating));

  const QString text = QStringLiteral("regulační ventil topné větve");
  const QPoint cursor(300, 200);
  box.ShowHint(text, cursor);
  ASSERT_TRUE(box.isVisible());
  const QSize text_size = HintTextSize(box.fontMetrics(), text, 100000);
  // One pixel of border and two of margin on each side add 6 to both dimensions.
  EXPECT_EQ(box.size(), text_size + QSize(6, 6));
  EXPECT_EQ(box.pos(), cursor + QPoint(0, kDefaultCursorHeight));
  EXPECT_EQ(box.Text(), text);

  const QImage image = box.grab().toImage();
  const QPalette& colors = box.palette();
  const QRgb background = colors.color(QPalette::ToolTipBase).rgb();
  EXPECT_EQ(image.pixel(0, 0), colors.color(QPalette::Light).rgb());
  EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1),
            colors.color(QPalette::Shadow).rgb());
  EXPECT_EQ(image.pixel(image.width() - 1, 3), colors.color(QPalette::Shadow).rgb());
  // The margin inside the border is bare; the text begins at (3, 3).
  for (int y = 1; y < image.height() - 1; ++y) {
    for (int x = 1; x < 3; ++x) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
  }
  for (int x = 1; x < image.width() - 1; ++x) {
    for (int y = 1; y < 3; ++y) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
  }
  // Counting pixels that differ from the background, instead of comparing glyphs, keeps the check
  // independent of the installed font.
  int ink = 0;
  for (int y = 3; y < image.height() - 3; ++y) {
    for (int x = 3; x < image.width() - 3; ++x) ink += image.pixel(x, y) != background ? 1 : 0;
  }
  EXPECT_GT(ink, 50) << "no text drawn";

  box.HideHint();
  EXPECT_FALSE(box.isVisible());
}

TEST(HintWindowTest, StaysInsideTheScreenAtTheBottomRight) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  HintWindow box;
  // bottomRight() is the last pixel inside the area, so the box has to move both left and up to
  // fit.
  box.ShowHint(QStringLiteral("průtok"), available.bottomRight());
  EXPECT_TRUE(available.contains(box.geometry())) << "box sticks out of the desktop";
  box.HideHint();
}

}  // namespace
}  // namespace jtx
