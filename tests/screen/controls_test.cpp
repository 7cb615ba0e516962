/*
 * Runs the form's controls in real Qt widgets and checks pixels, paint counts, focus and caret.
 * CanvasTest puts painted controls on a bare TFormCanvas, where the canvas paints them in creation
 * order; EditTest puts two edit boxes, which are child widgets, in a plain window with one shared
 * FocusRecord. Tests that depend on the screen or on focus first show the window and wait, and
 * Settle lets pending paints finish before counters are read or pixels compared. Tests of plain
 * drawing use grab, which needs no window on screen. Exact colour comparisons work because the
 * font is drawn without antialiasing.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/gauge_image.h"
#include "helpers.h"
#include "screen/bevel.h"
#include "screen/edit.h"
#include "screen/form_canvas.h"
#include "screen/gauge.h"
#include "screen/image.h"
#include "screen/label.h"
#include "support/event_loop.h"

namespace jtx {
namespace {

using testing::Describe;
using testing::OnScreen;
using testing::ShowAndWait;

// Without antialiasing a glyph pixel is exactly the ink colour or not drawn at all, which the
// pixel tests below rely on. The pixel size keeps text independent of the screen's resolution. Its
// line height is 13, which the edit height of 21 and the label height below build on, so another
// font breaks those numbers.
QFont DesignFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// RGB32 is the default because the results are compared with screen images of that format, and
// comparing QImages takes the format into account as well as the pixels.
QImage Solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  return image;
}

// A control that counts how often the client area has painted it.
template <class Control>
class Counted : public Control {
 public:
  using Control::Control;
  // Counts first and then forwards, so the control draws just as it would uncounted.
  void Paint(QPainter& painter) const override {
    ++paints;
    Control::Paint(painter);
  }
  // Mutable because Paint is const.
  mutable long paints = 0;
};

using testing::Settle;

// A bare client area shown as a window of its own, with a palette whose roles are told apart.
class CanvasTest : public ::testing::Test {
 protected:
  // The size of 120 by 80 matches the Beneath pictures, which therefore fill the whole client
  // area.
  void SetUp() override {
    QPalette palette = canvas_.palette();
    palette.setColor(QPalette::Button, QColor(200, 200, 200));
    palette.setColor(QPalette::Light, QColor(250, 240, 230));
    palette.setColor(QPalette::Dark, QColor(90, 80, 70));
    palette.setColor(QPalette::Text, QColor(10, 20, 30));
    canvas_.setPalette(palette);
    canvas_.resize(120, 80);
  }
  // The colour the client area shows wherever no control paints.
  QColor Face() const { return ResolveColor(clBtnFace, canvas_.palette()); }

  TFormCanvas canvas_;
};

TEST_F(CanvasTest, GaugeWriteRepaintsOnlyItsBoxBeforeReturning) {
  auto& beneath = canvas_.Add(std::make_unique<Counted<TImage>>("Beneath", QRect(0, 0, 120, 80)));
  beneath.SetPicture(Solid(120, 80, Qt::blue));
  auto& gauge = canvas_.Add(std::make_unique<Counted<TGauge>>("Gauge", QRect(10, 10, 25, 25),
                                                              TFont{DesignFont(), clWindowText}));
  auto& neighbour = canvas_.Add(std::make_unique<Counted<TGauge>>(
      "Neighbour", QRect(60, 10, 25, 25), TFont{DesignFont(), clWindowText}));
  ASSERT_TRUE(ShowAndWait(canvas_));
  // Showing the window causes paints of its own; they must be over before the counters are noted,
  // or the differences below would include them.
  Settle();
  const long gauge_paints = gauge.paints;
  const long beneath_paints = beneath.paints;
  const long neighbour_paints = neighbour.paints;

  // No event loop runs between the write and the checks, so the count can rise only if SetProgress
  // paints before it returns. The expected image uses the gauge's default colours, as none are set
  // here.
  gauge.SetProgress(37);
  EXPECT_EQ(gauge.paints, gauge_paints + 1);
  EXPECT_EQ(beneath.paints, beneath_paints) << "the gauge covers what lies beneath";
  EXPECT_EQ(neighbour.paints, neighbour_paints);
  const QImage expected =
      ComposeGaugeImage(QSize(25, 25), 37, QColor(255, 128, 0), QColor(0, 255, 0), DesignFont());
  EXPECT_EQ(OnScreen(canvas_, gauge.BoundsRect()), expected) << "on screen before any event";

  gauge.SetProgress(37);
  EXPECT_EQ(gauge.paints, gauge_paints + 1) << "an equal write draws nothing";
  // Clamping comes before the comparison with the stored value: 250 is stored as 100 and paints
  // once, then 101 also becomes 100 and counts as an equal write.
  gauge.SetProgress(250);
  EXPECT_EQ(gauge.Progress(), 100);
  EXPECT_EQ(gauge.paints, gauge_paints + 2);
  gauge.SetProgress(101);
  EXPECT_EQ(gauge.paints, gauge_paints + 2) << "clamps to the stored 100";
  gauge.SetProgress(-1);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(
      OnScreen(canvas_, gauge.BoundsRect()),
      ComposeGaugeImage(QSize(25, 25), 0, QColor(255, 128, 0), QColor(0, 255, 0), DesignFont()));
}

TEST_F(CanvasTest, AnEditRepaintingAlonePaintsNothingBeneathIt) {
  auto& beneath = canvas_.Add(std::make_unique<Counted<TImage>>("Beneath", QRect(0, 0, 120, 80)));
  beneath.SetPicture(Solid(120, 80, Qt::blue));
  // The canvas is the parent widget and deletes the edit, so the raw pointer is not freed here.
  auto* edit = new TEdit("Edit", QStringLiteral("12"), std::make_shared<FocusRecord>(), &canvas_);
  edit->SetControlFont(TFont{DesignFont(), clWindowText});
  edit->SetBounds(QRect(10, 10, 60, 21));
  ASSERT_TRUE(ShowAndWait(canvas_));
  Settle();
  const QRect box = edit->geometry();
  const QImage shown = OnScreen(canvas_, box);
  EXPECT_EQ(shown, edit->grab().toImage().convertToFormat(QImage::Format_RGB32));

  long paints = beneath.paints;
  // Two ways to repaint the box alone: directly, and through a new value, which may wait for the
  // event loop and is therefore followed by Settle.
  edit->repaint();
  edit->Value().SetText("13");
  Settle();
  EXPECT_EQ(beneath.paints, paints) << "painted beneath an edit that covers it";
  EXPECT_EQ(OnScreen(canvas_, box), edit->grab().toImage().convertToFormat(QImage::Format_RGB32));

  // A repaint reaching beyond the edit paints what lies there, and a hidden edit covers nothing.
  canvas_.repaint(box.adjusted(-1, -1, 0, 0));
  EXPECT_EQ(beneath.paints, paints + 1);
  paints = beneath.paints;
  edit->hide();
  Settle();
  // Greater than, and not exactly one more, because hiding may lead to more than one paint pass.
  EXPECT_GT(beneath.paints, paints);
  EXPECT_EQ(OnScreen(canvas_, box), Solid(box.width(), box.height(), Qt::blue));
}

TEST_F(CanvasTest, VisibilityChangeShowsAtTheNextPaintPass) {
  canvas_.Add(std::make_unique<TImage>("Running", QRect(20, 20, 25, 25)))
      .SetPicture(Solid(25, 25, Qt::green));
  // Shares its box with Running and is added later, so it hides that picture as long as it is
  // visible.
  auto& stopped = canvas_.Add(std::make_unique<Counted<TImage>>("Stopped", QRect(20, 20, 25, 25)));
  stopped.SetPicture(Solid(25, 25, Qt::white));
  ASSERT_TRUE(ShowAndWait(canvas_));
  Settle();
  const QRect box(20, 20, 25, 25);
  EXPECT_EQ(OnScreen(canvas_, box), Solid(25, 25, Qt::white));

  // Unlike a gauge's progress, visibility does not draw inside the write: the old pixels stay
  // until the event loop runs the next paint.
  stopped.SetVisible(false);
  EXPECT_EQ(OnScreen(canvas_, box), Solid(25, 25, Qt::white)) << "not painted inside the write";
  Settle();
  EXPECT_EQ(OnScreen(canvas_, box), Solid(25, 25, Qt::green)) << "the picture beneath shows";

  const long paints = stopped.paints;
  stopped.SetVisible(false);
  Settle();
  EXPECT_EQ(stopped.paints, paints) << "an equal write marks nothing";
  stopped.SetVisible(true);
  Settle();
  EXPECT_EQ(OnScreen(canvas_, box), Solid(25, 25, Qt::white));
}

TEST_F(CanvasTest, ControlsPaintInCreationOrderEachInsideItsBox) {
  // A picture larger than its box is cut off, a smaller one leaves what lies beneath, and a
  // picture with transparency draws only where it is opaque.
  canvas_.Add(std::make_unique<TImage>("Big", QRect(10, 10, 20, 20)))
      .SetPicture(Solid(40, 40, Qt::red));
  canvas_.Add(std::make_unique<TImage>("Small", QRect(20, 20, 30, 30)))
      .SetPicture(Solid(10, 10, Qt::blue));
  // Needs a format with alpha; in RGB32 the transparent pixels would come out opaque and hide both
  // pictures.
  QImage see_through = Solid(30, 30, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
  see_through.setPixelColor(5, 5, Qt::yellow);
  canvas_.Add(std::make_unique<TImage>("Sheer", QRect(0, 0, 30, 30))).SetPicture(see_through);

  const QImage shown = canvas_.grab().toImage();
  struct Probe {
    int x, y;
    QColor colour;
    const char* why;
  };
  // Big covers 10 to 29 both ways, so 29 is its last pixel and 30 the first beyond it. Small's box
  // runs from 20 to 49, but its picture ends at 29, which leaves 35,35 bare. At 29,29 both draw
  // and the later one wins.
  const Probe probes[] = {
      {12, 12, Qt::red, "first picture"},
      {29, 29, Qt::blue, "second picture over the first"},
      {30, 12, Face(), "first picture cut at its box"},
      {35, 35, Face(), "second box beyond its picture shows the window"},
      {25, 15, Qt::red, "transparent parts of the third show the first"},
      {5, 5, Qt::yellow, "opaque pixel of the third"},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(shown.pixelColor(probe.x, probe.y), probe.colour) << probe.why;
  }
}

TEST_F(CanvasTest, BevelsDrawTwoLinesLightThenDark) {
  struct Case {
    TBevelShape shape;
    TBevelStyle style;
    QRect first;   // box-relative
    QRect second;  // box-relative
  };
  const QColor light = ResolveColor(clBtnHighlight, canvas_.palette());
  const QColor dark = ResolveColor(clBtnShadow, canvas_.palette());
  // With equal colours a raised and a lowered bevel would look the same and the test would prove
  // nothing.
  ASSERT_NE(light, dark);
  // The box is 49 by 9, so the bottom pair lies in rows 7 and 8 and the right pair in columns 47
  // and 48. The first line is the upper or left one: light when raised, dark when lowered.
  const Case cases[] = {
      {TBevelShape::kBottomLine, TBevelStyle::kRaised, QRect(0, 7, 49, 1), QRect(0, 8, 49, 1)},
      {TBevelShape::kLeftLine, TBevelStyle::kRaised, QRect(0, 0, 1, 9), QRect(1, 0, 1, 9)},
      {TBevelShape::kTopLine, TBevelStyle::kRaised, QRect(0, 0, 49, 1), QRect(0, 1, 49, 1)},
      {TBevelShape::kRightLine, TBevelStyle::kRaised, QRect(47, 0, 1, 9), QRect(48, 0, 1, 9)},
      {TBevelShape::kBottomLine, TBevelStyle::kLowered, QRect(0, 7, 49, 1), QRect(0, 8, 49, 1)},
  };
  for (const Case& c : cases) {
    // A fresh canvas for each case, as bevels added to one canvas would pile up. It is a window of
    // its own and must be given the palette.
    TFormCanvas canvas;
    canvas.setPalette(canvas_.palette());
    canvas.resize(60, 20);
    const QPoint corner(5, 5);
    canvas.Add(std::make_unique<TBevel>("Bevel", QRect(corner, QSize(49, 9)), c.shape, c.style));
    const QImage shown = canvas.grab().toImage();
    const bool raised = c.style == TBevelStyle::kRaised;
    // Checks the whole canvas, not just the two lines, so a stray pixel inside or outside the box
    // fails too.
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QPoint at = QPoint(x, y) - corner;
        const QColor expected = c.first.contains(at)    ? (raised ? light : dark)
                                : c.second.contains(at) ? (raised ? dark : light)
                                                        : Face();
        ASSERT_EQ(shown.pixelColor(x, y), expected)
            << "shape " << static_cast<int>(c.shape) << " style " << static_cast<int>(c.style)
            << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(CanvasTest, LabelBoxIsItsCaptionExtentFilledWithTheWindowColour) {
  const QFontMetrics metrics(DesignFont());
  struct Case {
    QString caption;
    QString shown;
  };
  // A single ampersand is dropped and a doubled one shows once. The box is measured from the text
  // as shown: "&Ab" is as wide as "Ab".
  const Case cases[] = {
      {QStringLiteral("KONDENZÁT"), QStringLiteral("KONDENZÁT")},
      {QStringLiteral("&Ab"), QStringLiteral("Ab")},
      {QStringLiteral("A&&B"), QStringLiteral("A&B")},
  };
  for (const Case& c : cases) {
    const TLabel label("Label", QPoint(3, 4), c.caption, TFont{DesignFont(), clWindowText});
    EXPECT_EQ(label.DisplayText(), c.shown);
    EXPECT_EQ(label.BoundsRect(), QRect(3, 4, metrics.horizontalAdvance(c.shown), metrics.height()))
        << c.caption.toStdString();
  }

  canvas_.Add(std::make_unique<TImage>("Beneath", QRect(0, 0, 120, 80)))
      .SetPicture(Solid(120, 80, Qt::magenta));
  auto& label = canvas_.Add(std::make_unique<TLabel>(
      "Label", QPoint(10, 20), QStringLiteral("PÁRA"), TFont{DesignFont(), clWindowText}));
  label.SetColor(clBtnFace);
  const QImage shown = canvas_.grab().toImage();
  const QRect box = label.BoundsRect();
  const QColor ink = ResolveColor(clWindowText, canvas_.palette());
  int glyph_pixels = 0;
  // Starts and ends one pixel outside the box, where the magenta picture must be untouched.
  // Inside, a pixel is either ink or face colour, so the label has to fill its background
  // completely.
  for (int y = box.top() - 1; y <= box.bottom() + 1; ++y) {
    for (int x = box.left() - 1; x <= box.right() + 1; ++x) {
      const QColor pixel = shown.pixelColor(x, y);
      if (!box.contains(x, y)) {
        ASSERT_EQ(pixel, QColor(Qt::magenta)) << "outside the box at " << x << "," << y;
      } else if (pixel == ink) {
        ++glyph_pixels;
      } else {
        ASSERT_EQ(pixel, Face()) << "inside the box at " << x << "," << y;
      }
    }
  }
  // A filled box without any text would pass the loop above; this makes sure that the caption was
  // drawn.
  EXPECT_GT(glyph_pixels, 20);

  // A new caption resizes the box at once while its corner stays at 10,20. The caption has no
  // ampersand, so it can be measured as it is.
  label.SetCaption(QStringLiteral("PÁRA PÁRA"));
  EXPECT_EQ(label.BoundsRect(),
            QRect(10, 20, QFontMetrics(DesignFont()).horizontalAdvance(label.Caption()), 13));
}

TEST(ControlHints, HintIsCutAtTheBarAndNeedsShowHint) {
  TImage image("Image", QRect(0, 0, 5, 5));
  image.SetHint(QStringLiteral("krátký|dlouhý popis"));
  EXPECT_EQ(image.HintText(), QString()) << "ShowHint is off";
  image.SetShowHint(true);
  EXPECT_EQ(image.HintText(), QStringLiteral("krátký"));
  // The accessible name follows the shortened hint and falls back to the control's name once the
  // hint is empty, so it is not left blank.
  EXPECT_EQ(image.AccessibleName(), QStringLiteral("krátký"));
  image.SetHint(QString());
  EXPECT_EQ(image.HintText(), QString());
  EXPECT_EQ(image.AccessibleName(), QStringLiteral("Image"));
}

// ---- edit boxes

class EditTest : public ::testing::Test {
 protected:
  // The boxes are children of window_, which deletes them. Focus is asked for before the window is
  // shown and takes effect when the window becomes active, so tests that type or look at focus
  // call ShowActive first.
  void SetUp() override {
    window_.resize(200, 60);
    first_ = new TEdit("First", QStringLiteral("20"), focus_, &window_);
    second_ = new TEdit("Second", QStringLiteral("abc"), focus_, &window_);
    for (TEdit* edit : {first_, second_}) edit->SetControlFont(TFont{DesignFont(), clWindowText});
    first_->SetBounds(QRect(10, 10, 60, 21));
    second_->SetBounds(QRect(100, 10, 60, 21));
    QWidget::setTabOrder(first_, second_);
    first_->setFocus();
  }
  // Returns false if the window does not become active in time. Callers assert on it, since keys
  // and focus checks mean nothing in an inactive window.
  bool ShowActive() {
    window_.show();
    return QTest::qWaitForWindowActive(&window_);
  }

  QWidget window_;
  // Both boxes get the same record, as boxes of one window do, and every test starts with a new
  // one.
  std::shared_ptr<FocusRecord> focus_ = std::make_shared<FocusRecord>();
  TEdit* first_ = nullptr;
  TEdit* second_ = nullptr;
};

TEST_F(EditTest, BoxIsOneTextLineHighWithoutLengthLimit) {
  // The height follows from the font, not from the bounds passed in: 13 for the line plus 8 gives
  // 21.
  EXPECT_EQ(first_->geometry(), QRect(10, 10, 60, QFontMetrics(DesignFont()).height() + 8));
  EXPECT_EQ(first_->height(), 21);
  EXPECT_EQ(first_->maxLength(), std::numeric_limits<int>::max());
  // Longer than the 32767 characters a QLineEdit accepts by default, so a box that kept that limit
  // would cut the text.
  const std::string long_text(40000, '7');
  first_->Value().SetText(long_text);
  EXPECT_EQ(first_->text().size(), 40000);
  EXPECT_EQ(first_->Value().Text(), long_text);
}

TEST_F(EditTest, TypingReachesTheValueAndDifferentWritesReplaceIt) {
  ASSERT_TRUE(ShowActive());
  // The first focus has selected "20", so the first key replaces it and the rest is appended.
  QTest::keyClicks(first_, QStringLiteral("x ;°"));
  EXPECT_EQ(first_->Value().Text(), "x ;°") << "the selected 20 was replaced, all characters kept";

  first_->Value().SetText("21,5");
  EXPECT_EQ(first_->text(), QStringLiteral("21,5"));
  EXPECT_FALSE(first_->hasSelectedText());
}

TEST_F(EditTest, TypingInsideTheTextKeepsTheCaretWhereTheUserIs) {
  ASSERT_TRUE(ShowActive());
  first_->Value().SetText("abcdef");
  // Typing two characters at 2 must leave the caret at 4. If the changed value were written back
  // into the box with setText, the caret would jump to the end, at 8.
  first_->setCursorPosition(2);
  QTest::keyClicks(first_, QStringLiteral("XY"));
  EXPECT_EQ(first_->Value().Text(), "abXYcdef");
  EXPECT_EQ(first_->cursorPosition(), 4);
}

TEST_F(EditTest, EqualWriteLeavesCaretAndSelectionAlone) {
  ASSERT_TRUE(ShowActive());
  QTest::keyClicks(first_, QStringLiteral("abcdef"));
  first_->setSelection(1, 3);
  const TextValue& value = first_->Value();
  ASSERT_EQ(value.Text(), "abcdef");

  // QLineEdit's setText drops the selection and moves the caret to the end, so an equal value must
  // not reach it. The selection from 1 over three characters is "bcd" and has to survive.
  first_->Value().SetText("abcdef");
  EXPECT_EQ(first_->selectionStart(), 1);
  EXPECT_EQ(first_->selectedText(), QStringLiteral("bcd"));

  first_->setCursorPosition(2);
  first_->Value().SetText("abcdef");
  EXPECT_EQ(first_->cursorPosition(), 2);

  // The counterpart: a different value does replace the text and clear the selection.
  first_->Value().SetText("0");
  EXPECT_EQ(first_->text(), QStringLiteral("0"));
  EXPECT_FALSE(first_->hasSelectedText());
}

TEST_F(EditTest, FirstFocusAndTabSelectAllButAClickPlacesTheCaret) {
  ASSERT_TRUE(ShowActive());
  ASSERT_EQ(QApplication::focusWidget(), first_);
  EXPECT_EQ(first_->selectedText(), QStringLiteral("20")) << "first focus of the window";

  QTest::keyClick(first_, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), second_);
  EXPECT_EQ(second_->selectedText(), QStringLiteral("abc"));

  QTest::keyClick(second_, Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), first_);
  EXPECT_EQ(first_->selectedText(), QStringLiteral("20"));

  // Four pixels from the right edge lies well past the short text "abc", so the caret lands after
  // its last character, at 3.
  QTest::mouseClick(second_, Qt::LeftButton, Qt::NoModifier,
                    QPoint(second_->width() - 4, second_->height() / 2));
  ASSERT_EQ(QApplication::focusWidget(), second_);
  EXPECT_FALSE(second_->hasSelectedText()) << "a click selects nothing";
  EXPECT_EQ(second_->cursorPosition(), 3) << "caret where clicked, after the text";

  // Getting the focus back when the window is activated again is no first focus: the box keeps
  // what the user had selected.
  second_->setSelection(0, 1);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  ASSERT_EQ(QApplication::focusWidget(), second_);
  EXPECT_EQ(second_->selectedText(), QStringLiteral("a"));
}

TEST_F(EditTest, AHiddenBoxTakesWrittenValuesIntoItsTextOnlyWhenShownAgain) {
  ASSERT_TRUE(ShowActive());
  second_->setVisible(false);
  // Two writes while hidden: the value holds the latest at once, the text keeps "abc", and showing
  // the box brings in "2" and not the "-1" before it.
  second_->Value().SetText("-1");
  second_->Value().SetText("2");
  EXPECT_EQ(second_->text(), QStringLiteral("abc")) << "nothing reads a hidden box's text";
  EXPECT_EQ(second_->Value().Text(), "2");
  second_->setVisible(true);
  EXPECT_EQ(second_->text(), QStringLiteral("2"));
  // A box that was never hidden on purpose takes every write, shown or not yet.
  TEdit fresh("Fresh", QStringLiteral(" "), focus_);
  fresh.Value().SetText("7");
  EXPECT_EQ(fresh.text(), QStringLiteral("7"));
}

TEST_F(EditTest, SelectionIsNotShownWhileTheWindowIsInactive) {
  // An inactive selection is hidden by giving it the colours of ordinary text and background. The
  // active colours must still differ, or the selection would never be seen.
  const QPalette palette = first_->palette();
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
            palette.color(QPalette::Inactive, QPalette::Base));
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
            palette.color(QPalette::Inactive, QPalette::Text));
  EXPECT_NE(palette.color(QPalette::Active, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Base));
}

// One key press and its outcome. Positions count the gaps between characters: in "abcd", 2 lies
// between b and c, so Shift with Up moves to 1 and selects "b". The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct BoxKeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int from;
  int caret;
  const char* selected;
};

class EditKeyTest : public EditTest, public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(EditKeyTest, UpAndDownActAsLeftAndRightPagingDoesNothing) {
  ASSERT_TRUE(ShowActive());
  first_->Value().SetText("abcd");
  first_->setCursorPosition(GetParam().from);
  // Sent as an event of its own so that its accepted flag can be read afterwards. Qt passes an
  // unaccepted key on to the parent widget, so even a key that moves nothing, such as Left at 0 or
  // PageUp, must be accepted.
  QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
  QCoreApplication::sendEvent(first_, &press);
  EXPECT_TRUE(press.isAccepted()) << "the key would travel on to what lies around the box";
  EXPECT_EQ(first_->cursorPosition(), GetParam().caret);
  EXPECT_EQ(first_->selectedText(), QString::fromUtf8(GetParam().selected));
  EXPECT_EQ(first_->text(), QStringLiteral("abcd"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(BoxKeyCase{"Up", Qt::Key_Up, Qt::NoModifier, 2, 1, ""},
                      BoxKeyCase{"Down", Qt::Key_Down, Qt::NoModifier, 2, 3, ""},
                      BoxKeyCase{"ShiftUp", Qt::Key_Up, Qt::ShiftModifier, 2, 1, "b"},
                      BoxKeyCase{"ShiftDown", Qt::Key_Down, Qt::ShiftModifier, 2, 3, "c"},
                      BoxKeyCase{"UpAtTheStart", Qt::Key_Up, Qt::NoModifier, 0, 0, ""},
                      BoxKeyCase{"DownAtTheEnd", Qt::Key_Down, Qt::NoModifier, 4, 4, ""},
                      BoxKeyCase{"PageUp", Qt::Key_PageUp, Qt::NoModifier, 2, 2, ""},
                      BoxKeyCase{"PageDown", Qt::Key_PageDown, Qt::NoModifier, 2, 2, ""},
                      BoxKeyCase{"ShiftPageDown", Qt::Key_PageDown, Qt::ShiftModifier, 2, 2, ""},
                      BoxKeyCase{"LeftAtTheStart", Qt::Key_Left, Qt::NoModifier, 0, 0, ""},
                      BoxKeyCase{"RightAtTheEnd", Qt::Key_Right, Qt::NoModifier, 4, 4, ""}),
    [](const ::testing::TestParamInfo<BoxKeyCase>& test) { return std::string(test.param.name); });

TEST_F(EditTest, TheBorderIsTheClassicSunkenOneInTheWindowsColoursWithoutAFocusRing) {
  QPalette palette = window_.palette();
  // Set on the window after the boxes were made, so the border has to take its colours from the
  // window's present palette. The colours are distinct so that swapped roles show.
  palette.setColor(QPalette::Dark, QColor(90, 80, 70));
  palette.setColor(QPalette::Light, QColor(250, 240, 230));
  palette.setColor(QPalette::Midlight, QColor(210, 200, 190));
  window_.setPalette(palette);
  ASSERT_TRUE(ShowActive());
  // Selected text would bring in the highlight colours, but the check of the inside allows just
  // background and ink. The focus stays, so a focus frame would still be found.
  first_->deselect();
  ASSERT_TRUE(first_->hasFocus());
  const QColor shadow(90, 80, 70);
  const QColor highlight(250, 240, 230);
  const QColor light(210, 200, 190);
  const QColor black(0, 0, 0);
  const QColor base = ResolveColor(clWindow, first_->palette());
  const QColor ink = ResolveColor(clWindowText, first_->palette());

  for (TEdit* edit : {first_, second_}) {
    SCOPED_TRACE(edit->Name());
    const QImage shown = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int r = shown.width() - 1;
    const int b = shown.height() - 1;
    // Both ends of a line are included. A failing ASSERT leaves only this lambda, so the remaining
    // edges are checked too.
    const auto expect_line = [&](int x0, int y0, int x1, int y1, const QColor& colour,
                                 const char* edge) {
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          ASSERT_EQ(Describe(shown.pixelColor(x, y)), Describe(colour))
              << edge << " at " << x << "," << y;
        }
      }
    };
    // For a box of 60 by 21, r is 59 and b is 20. The top line stops at 58 and the left one at 19,
    // because the corners at the right and bottom belong to the lighter lines. The inner frame
    // repeats this one pixel further in, leaving 2 to 57 and 2 to 18 for the text.
    expect_line(0, 0, r - 1, 0, shadow, "outer top");
    expect_line(0, 0, 0, b - 1, shadow, "outer left");
    expect_line(0, b, r, b, highlight, "outer bottom");
    expect_line(r, 0, r, b, highlight, "outer right");
    expect_line(1, 1, r - 2, 1, black, "inner top");
    expect_line(1, 1, 1, b - 2, black, "inner left");
    expect_line(1, b - 1, r - 1, b - 1, light, "inner bottom");
    expect_line(r - 1, 1, r - 1, b - 1, light, "inner right");
    // Inside it only the text background, the text and the caret: no focus frame of the style.
    int glyphs = 0;
    for (int y = 2; y <= b - 2; ++y) {
      for (int x = 2; x <= r - 2; ++x) {
        const QColor pixel = shown.pixelColor(x, y);
        ASSERT_TRUE(pixel == base || pixel == ink) << Describe(pixel) << " at " << x << "," << y;
        glyphs += pixel == ink ? 1 : 0;
      }
    }
    EXPECT_GT(glyphs, 10) << "the text is drawn";
  }
}

// The client area paints nothing beneath a box that repaints alone: in each state whatever lay
// there before must be covered by the box itself.
TEST_F(EditTest, EveryPixelOfTheBoxIsPaintedByTheBoxItself) {
  ASSERT_TRUE(ShowActive());
  const QColor stale(255, 0, 255);
  // Fills an image with a colour the box does not use and lets the box draw over it: a pixel that
  // still has this colour was left unpainted. On screen it would show whatever was there before.
  const auto expect_covered = [&](TEdit* edit, const char* state) {
    QImage shown(edit->size(), QImage::Format_RGB32);
    shown.fill(stale);
    // No background of any kind: only what the box paints itself.
    edit->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        ASSERT_NE(shown.pixelColor(x, y), stale)
            << state << ": left unpainted at " << x << "," << y;
      }
    }
  };
  expect_covered(first_, "focused, all selected");
  first_->deselect();
  expect_covered(first_, "focused, caret");
  expect_covered(second_, "not focused");
  second_->Value().SetText("");
  expect_covered(second_, "empty");
  // A hundred characters are far wider than the 60-pixel box, and the caret at the end scrolls the
  // text, so its start is cut off at the left.
  first_->Value().SetText(std::string(100, '8'));
  first_->setCursorPosition(100);
  expect_covered(first_, "longer than the box, scrolled");
  second_->setReadOnly(true);
  expect_covered(second_, "read-only");
  // Disabling the window disables its boxes too, which then draw with other palette colours. It
  // comes last because the states above need enabled boxes.
  window_.setEnabled(false);
  expect_covered(first_, "disabled with its window");
}

}  // namespace
}  // namespace jtx
