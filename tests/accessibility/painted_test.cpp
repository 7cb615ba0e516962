// A client area's painted controls as assistive technology reads them: each by itself, in the
// role it says it has, or as a description of the client area has them; what is announced as
// they change, and by whom.
#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "accessibility/painted.h"
#include "announcements.h"
#include "plant/values.h"
#include "screen/bevel.h"
#include "screen/edit.h"
#include "screen/form_canvas.h"
#include "screen/gauge.h"
#include "screen/image.h"
#include "screen/label.h"

namespace jtx {
namespace {

using testing::Announcement;
using testing::Listening;

// Sized in pixels, so the screen's logical resolution does not scale it. No test here compares
// drawn pixels; the font only fills the TFont that labels and gauges are constructed with.
QFont DesignFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// Keeps two cases apart: nullopt means the accessible has no text interface at all, an empty
// string means it has one with nothing in it. The expectations for plain pictures and bevels rely
// on this.
std::optional<QString> TextOf(QAccessibleInterface* iface) {
  QAccessibleTextInterface* text = iface->textInterface();
  if (text == nullptr) return std::nullopt;
  return text->text(0, text->characterCount());
}

// A bare client area; the factories are in place before it is made (main.cpp).
class PaintedReadingTest : public ::testing::Test {
 protected:
  void SetUp() override { canvas_.resize(120, 80); }
  // Qt makes an object's interface at the first query and hands out the same one afterwards, so
  // the tests can compare interfaces by pointer.
  QAccessibleInterface* Area() { return QAccessible::queryAccessibleInterface(&canvas_); }

  // New for each test, as the fixture is, so child indices start at 0 every time. It takes
  // ownership of the controls added; the references that Add returns are good only while it lives.
  TFormCanvas canvas_;
};

// Without a description, children are indexed in the order they were added. The name is the hint
// where one is set; the label reads by its caption without the ampersand, and the bevel, which has
// neither, by its component name.
TEST_F(PaintedReadingTest, PaintedControlsAreSeenByAssistiveTechnology) {
  auto& image = canvas_.Add(std::make_unique<TImage>("Image", QRect(0, 0, 10, 10)));
  image.SetHint(QStringLiteral("čerpadlo"));
  canvas_.Add(std::make_unique<TLabel>("Label", QPoint(20, 0), QStringLiteral("&stC"),
                                       TFont{DesignFont(), clWindowText}));
  auto& gauge = canvas_.Add(
      std::make_unique<TGauge>("Gauge", QRect(40, 0, 25, 25), TFont{DesignFont(), clWindowText}));
  gauge.SetHint(QStringLiteral("ventil"));
  canvas_.Add(std::make_unique<TBevel>("Bevel", QRect(70, 0, 40, 2), TBevelShape::kTopLine,
                                       TBevelStyle::kRaised));

  QAccessibleInterface* area = Area();
  ASSERT_NE(area, nullptr);
  // Must stop the test when it fails, since the loop below takes children 0 to 3 by index.
  ASSERT_GE(area->childCount(), 4);
  struct Expected {
    QAccessible::Role role;
    QString name;
    std::optional<QString> text;
  };
  const Expected expected[] = {
      {QAccessible::Graphic, QStringLiteral("čerpadlo"), std::nullopt},
      {QAccessible::StaticText, QStringLiteral("stC"), QStringLiteral("stC")},
      {QAccessible::ProgressBar, QStringLiteral("ventil"), QStringLiteral("0 %")},
      {QAccessible::Separator, QStringLiteral("Bevel"), std::nullopt},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name.toStdString());
    QAccessibleInterface* child = area->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->role(), expected[i].role);
    EXPECT_EQ(child->text(QAccessible::Name), expected[i].name);
    EXPECT_EQ(TextOf(child), expected[i].text);
    EXPECT_EQ(area->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), area);
  }

  std::vector<Announcement> heard;
  {
    // Lives only in this inner block, so the previous sink is back before the checks and nothing
    // they cause can be added to what was heard.
    const Listening listening(heard);
    gauge.SetProgress(42);
    // The same value again changes nothing and must stay silent: two calls with 42 give one
    // announcement, and the hiding below makes the second and last.
    gauge.SetProgress(42);
    image.SetVisible(false);
  }
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(heard[0].source, area->child(2));
  EXPECT_EQ(heard[0].value.toInt(), 42);
  EXPECT_EQ(heard[1].type, QAccessible::ObjectHide);
  // A hidden painted control keeps its place among the children here, so the picture is still
  // child 0 and the gauge child 2. Child windows differ: the next test expects a hidden one to be
  // left out.
  EXPECT_EQ(heard[1].source, area->child(0));

  QAccessibleValueInterface* value = area->child(2)->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 42);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(area->child(2)->text(QAccessible::Value), QStringLiteral("42 %"));
  EXPECT_EQ(area->child(0)->valueInterface(), nullptr);
}

TEST_F(PaintedReadingTest,
       AClientAreaNothingDescribesLeavesHiddenWindowsOutAndFindsTheTopmostControl) {
  canvas_.Add(std::make_unique<TImage>("Under", QRect(0, 0, 60, 40)));
  // Overlaps the first picture from x = 20 to 59. At (30, 10) both are hit and the one added later
  // wins; at (10, 10) there is only the first.
  canvas_.Add(std::make_unique<TImage>("Over", QRect(20, 0, 60, 40)));
  auto focus = std::make_shared<FocusRecord>();
  // The canvas is the parent and deletes both boxes, so the bare pointers need no cleanup.
  auto* shown = new TEdit("Shown", QStringLiteral("1"), focus, &canvas_);
  shown->setGeometry(0, 50, 30, 21);
  auto* hidden = new TEdit("Hidden", QStringLiteral("2"), focus, &canvas_);
  hidden->setGeometry(40, 50, 30, 21);
  // Hidden explicitly before the canvas is shown. Showing a parent also shows its children, except
  // those hidden this way.
  hidden->setVisible(false);
  canvas_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas_));

  QAccessibleInterface* area = Area();
  ASSERT_EQ(area->childCount(), 3) << "two pictures and the shown box";
  EXPECT_EQ(area->child(2), QAccessible::queryAccessibleInterface(shown));
  EXPECT_EQ(area->child(2)->role(), QAccessible::EditableText);
  EXPECT_EQ(area->indexOfChild(QAccessible::queryAccessibleInterface(hidden)), -1);

  // Takes canvas coordinates and maps them, because childAt expects screen coordinates. Where no
  // child is hit, the result is an empty string.
  const auto name_at = [&](int x, int y) {
    const QPoint global = canvas_.mapToGlobal(QPoint(x, y));
    QAccessibleInterface* found = area->childAt(global.x(), global.y());
    return found != nullptr ? found->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(name_at(10, 10), QStringLiteral("Under"));
  EXPECT_EQ(name_at(30, 10), QStringLiteral("Over"));
  EXPECT_EQ(name_at(10, 55), QStringLiteral("Shown"));
  EXPECT_EQ(name_at(50, 55), QString()) << "the hidden box is not there";
}

// Pictures that show more than a picture, as a tank's level or a boiler's name drawn into it:
// they say so themselves, and are read by it.
class LevelPicture : public TImage {
 public:
  using TImage::TImage;
  QAccessible::Role AccessibleRole() const override { return QAccessible::Indicator; }
  // Points at the member itself, not at a copy, so a change made directly to the level can be
  // heard by whoever watches this value.
  const Gauge* ShownValue() const override { return &level; }
  Gauge level{0, 200};
};

class CaptionedPicture : public TImage {
 public:
  using TImage::TImage;
  // Only the text is overridden, so the role stays that of a picture and there is no numeric
  // value.
  std::optional<QString> ShownText() const override { return QStringLiteral("Kotel"); }
};

TEST_F(PaintedReadingTest, EachControlIsReadByWhatItSaysItIsAndShows) {
  auto canvas = std::make_unique<TFormCanvas>();
  auto& tank = canvas->Add(std::make_unique<LevelPicture>("Tank", QRect(0, 0, 20, 20)));
  canvas->Add(std::make_unique<CaptionedPicture>("Boiler", QRect(30, 0, 20, 20)));
  QAccessibleInterface* area = QAccessible::queryAccessibleInterface(canvas.get());
  ASSERT_EQ(area->childCount(), 2);
  QAccessibleInterface* level = area->child(0);
  QAccessibleInterface* boiler = area->child(1);

  EXPECT_EQ(level->role(), QAccessible::Indicator);
  ASSERT_NE(level->valueInterface(), nullptr);
  EXPECT_EQ(level->valueInterface()->maximumValue().toInt(), 200);
  EXPECT_EQ(boiler->role(), QAccessible::Graphic);
  EXPECT_EQ(boiler->valueInterface(), nullptr);
  EXPECT_EQ(TextOf(boiler), QStringLiteral("Kotel"));

  std::vector<Announcement> heard;
  {
    const Listening listening(heard);
    // Set on the value, not through the control. The announcement carries the raw 50, while the
    // text gives the share of the range: 50 of 0 to 200 reads as 25 %.
    tank.level.SetProgress(50);
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(heard[0].source, level);
  EXPECT_EQ(heard[0].value.toInt(), 50);
  EXPECT_EQ(TextOf(level), QStringLiteral("25 %"));

  // What was made for the client area goes with it.
  const QAccessible::Id ids[] = {QAccessible::uniqueId(level), QAccessible::uniqueId(boiler)};
  // The ids had to be taken before this: the interface pointers dangle once the canvas is gone,
  // whereas an id can still be looked up and must then yield nullptr.
  canvas.reset();
  for (const QAccessible::Id id : ids) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST_F(PaintedReadingTest, ADescriptionReplacesTheControlsByThemselvesAndHearsItsPartsOnly) {
  const TFont font{DesignFont(), clWindowText};
  auto& picture = canvas_.Add(std::make_unique<TImage>("Picture", QRect(0, 0, 30, 30)));
  auto& speed = canvas_.Add(std::make_unique<TGauge>("Speed", QRect(10, 0, 10, 30), font));
  auto& valve = canvas_.Add(std::make_unique<TGauge>("Valve", QRect(40, 0, 10, 30), font));
  auto& outside = canvas_.Add(std::make_unique<TImage>("Outside", QRect(60, 0, 30, 30)));
  // Read by themselves first: their own accessibles are made and hear their values.
  ASSERT_EQ(Area()->childCount(), 4);
  // Asking for each child matters: if these accessibles went on listening after the description is
  // in place, the valve's change below would be heard twice.
  for (int i = 0; i < 4; ++i) ASSERT_NE(Area()->child(i), nullptr);

  CanvasReading reading;
  reading.name = QStringLiteral("Schéma");
  // Two overlapping controls read as one pump. The entry has a text but no gauge, so the speed
  // counts only as on or off: 0 reads "vypnuto", anything above it "zapnuto".
  reading.entries.push_back(AccessibleEntry{
      .parts = {&picture, &speed},
      .role = QAccessible::EditableText,
      .name = QStringLiteral("Čerpadlo"),
      .value_text =
          [&speed] {
            return speed.Progress() > 0 ? QStringLiteral("zapnuto") : QStringLiteral("vypnuto");
          },
  });
  reading.entries.push_back(AccessibleEntry{
      .parts = {&valve},
      .role = QAccessible::ProgressBar,
      .name = QStringLiteral("Ventil"),
      .gauge = &valve.Value(),
  });
  // The area and its entries are fetched after this call, so that the pointers compared below
  // belong to the new reading.
  DescribeCanvas(canvas_, std::move(reading));
  QAccessibleInterface* area = Area();
  ASSERT_EQ(area->childCount(), 2);
  EXPECT_EQ(area->text(QAccessible::Name), QStringLiteral("Schéma"));
  QAccessibleInterface* pump = area->child(0);
  QAccessibleInterface* valve_entry = area->child(1);

  // Each change, and what is heard of it at once.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<QAccessible::Event, QAccessibleInterface*>> heard;
  };
  // The steps run in order on the same controls and build on each other. Hiding the picture is
  // silent because the gauge of the same entry is still visible; hiding the gauge next leaves no
  // visible part, and only then is the pump announced as hidden.
  const Step steps[] = {
      {"the valve moves",
       [&] { valve.SetProgress(5); },
       {{QAccessible::ValueChanged, valve_entry}}},
      {"the pump's gauge, whose text says it: its own value is not read",
       [&] { speed.SetProgress(100); },
       {{QAccessible::TextUpdated, pump}}},
      {"a control in no entry", [&] { outside.SetVisible(false); }, {}},
      {"one part of two hidden", [&] { picture.SetVisible(false); }, {}},
      {"the last part hidden", [&] { speed.SetVisible(false); }, {{QAccessible::ObjectHide, pump}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<Announcement> heard;
    {
      const Listening listening(heard);
      step.change();
    }
    // An empty list in a step demands silence. Stopping here on a mismatch also keeps the indexing
    // below within both lists.
    ASSERT_EQ(heard.size(), step.heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].type, step.heard[i].first);
      EXPECT_EQ(heard[i].source, step.heard[i].second);
    }
    if (!heard.empty() && heard[0].type == QAccessible::ValueChanged) {
      EXPECT_EQ(heard[0].value.toInt(), 5);
    }
    if (!heard.empty() && heard[0].type == QAccessible::TextUpdated) {
      // The entry's function gives only the present text, already "zapnuto" once the speed is 100,
      // so the removed text must come from what was read before the change.
      EXPECT_EQ(heard[0].removed, QStringLiteral("vypnuto"));
      EXPECT_EQ(heard[0].inserted, QStringLiteral("zapnuto"));
    }
  }
}

}  // namespace
}  // namespace jtx
