/*
 * Runs BuildControls over one table of records and checks the controls, edits, tab order and
 * canvas size that come out of it. The fixture supplies the canvas, font, colours, pictures and
 * gauge settings, and Build passes them on together with a text height that sets the scale. The
 * results are compared with the table by index or by name, so a change to kRecords has to be
 * carried through to the expected values in the tests.
 */
#include "screen/form_builder.h"

#include <QFontMetrics>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "screen/bevel.h"
#include "screen/gauge.h"
#include "screen/image.h"
#include "screen/label.h"
#include "screen/mask_edit.h"

namespace jtx {
namespace {

// Fixes the text metrics the expected boxes depend on: a line is 13 high, equal to the design text
// height passed in Build.
QFont DesignFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// RGB32 throughout, so that pictures can be compared as whole images.
QImage Solid(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

using enum ControlClass;
using enum PictureKind;

// Every class, every picture kind, hidden controls of each sort, a font colour of its own on a
// gauge and a label, and edits whose tab order is not their creation order.
// clang-format off
constexpr std::array<ControlRecord, 18> kRecords{{
    {.name = "Picture", .kind = kImage, .left = 10, .top = 10, .width = 30, .height = 20,
     .hint = "obrázek|delší popis", .picture = kSchematic},
    {.name = "Running", .kind = kImage, .left = 50, .top = 10, .width = 8, .height = 8,
     .picture = kPumpRunning},
    {.name = "Stopped", .kind = kImage, .left = 50, .top = 10, .width = 8, .height = 8,
     .hint = "stojí", .picture = kPumpStopped, .visible = false},
    {.name = "Converter", .kind = kImage, .left = 70, .top = 10, .width = 12, .height = 12,
     .picture = kConverter},
    {.name = "Empty", .kind = kImage, .left = 90, .top = 10, .width = 5, .height = 5},
    {.name = "Backdrop", .kind = kImage, .left = 0, .top = 0, .width = 400, .height = 300,
     .picture = kSchematic, .visible = false},
    {.name = "Meter", .kind = kGauge, .left = 10, .top = 40, .width = 20, .height = 30,
     .hint = "ventil"},
    {.name = "Inked", .kind = kGauge, .left = 40, .top = 40, .width = 20, .height = 30,
     .own_font_color = clWhite},
    {.name = "Unseen", .kind = kGauge, .left = 300, .top = 250, .width = 20, .height = 30,
     .visible = false},
    {.name = "Line", .kind = kBevel, .left = 10, .top = 80, .width = 40, .height = 6,
     .bevel_shape = TBevelShape::kLeftLine, .bevel_style = TBevelStyle::kLowered},
    {.name = "Rule", .kind = kBevel, .left = 10, .top = 88, .width = 40, .height = 6},
    {.name = "Caption", .kind = kLabel, .left = 60, .top = 80, .width = 1, .height = 1,
     .text = "PÁRA"},
    {.name = "Tinted", .kind = kLabel, .left = 100, .top = 80, .text = "stC",
     .own_font_color = clActiveCaption},
    {.name = "Third", .kind = kMaskEdit, .left = 10, .top = 100, .width = 30, .height = 5,
     .text = "20", .hint = "cíl", .tab_order = 2},
    {.name = "First", .kind = kEdit, .left = 50, .top = 100, .width = 30, .height = 21,
     .text = "a", .tab_order = 0},
    {.name = "Second", .kind = kEdit, .left = 300, .top = 250, .width = 30, .height = 21,
     .text = " ", .visible = false, .tab_order = 1},
    {.name = "Loose", .kind = kEdit, .left = 120, .top = 100, .width = 30, .height = 21,
     .text = "x", .own_font_color = clWhite},
    {.name = "Masked", .kind = kMaskEdit, .left = 80, .top = 130, .width = 20, .height = 21,
     .tab_order = 3},
}};
// clang-format on

constexpr TColor kWindowColour = RgbColor(1, 2, 3);
// The form's font colour. A control has it unless its record names a font colour of its own.
constexpr TColor kInk = RgbColor(4, 5, 6);
// The range 5 to 50 differs from the 0 to 100 of a gauge left alone, so the test can see that
// these limits were really passed on.
constexpr GaugeRecord kGauges{.back_color = RgbColor(10, 20, 30),
                              .fore_color = RgbColor(40, 50, 60),
                              .min_value = 5,
                              .max_value = 50};

class FormBuilderTest : public ::testing::Test {
 protected:
  // Boxes scale by text_height over the design height of 13: 13 leaves them as recorded and 26
  // doubles them. The controls go into canvas_, so each test calls this once and uses the returned
  // pointers only while the fixture lives.
  BuiltControls Build(int text_height) {
    const FormBuildContext context{
        .canvas = canvas_,
        .font = TFont{DesignFont(), kInk},
        .color = kWindowColour,
        .gauges = kGauges,
        .text_height = text_height,
        .design_text_height = 13,
        .pictures = pictures_,
        .focus = focus_,
    };
    return BuildControls(kRecords, context);
  }

  // Keeps the built controls alive: the painted ones in its list, the edits as child widgets.
  TFormCanvas canvas_;
  // Each picture has its own colour, so a mixed-up picture kind fails the comparison.
  const FormPictures pictures_{
      .schematic = Solid(30, 20, Qt::red),
      .pump_running = Solid(8, 8, Qt::green),
      .pump_stopped = Solid(8, 8, Qt::white),
      .converter = Solid(10, 10, Qt::magenta),
  };
  std::shared_ptr<FocusRecord> focus_ = std::make_shared<FocusRecord>();
};

TEST_F(FormBuilderTest, EachRecordBecomesItsControl) {
  const BuiltControls built = Build(13);
  const QFontMetrics metrics(DesignFont());
  const int edit_height = metrics.height() + 8;
  ASSERT_EQ(edit_height, 21);

  struct Expected {
    QRect box;
    bool shown;
    const char* hint;  // as the hint display shows it
  };
  // Row i belongs to record i. Not every box is copied from its record: "Third" asks for height 5
  // and gets 21, since an edit's height follows its font, and the label "Caption" asks for 1 by 1
  // and gets the extent of its text.
  const Expected expected[] = {
      {QRect(10, 10, 30, 20), true, "obrázek"},
      {QRect(50, 10, 8, 8), true, ""},
      {QRect(50, 10, 8, 8), false, "stojí"},
      {QRect(70, 10, 12, 12), true, ""},
      {QRect(90, 10, 5, 5), true, ""},
      {QRect(0, 0, 400, 300), false, ""},
      {QRect(10, 40, 20, 30), true, "ventil"},
      {QRect(40, 40, 20, 30), true, ""},
      {QRect(300, 250, 20, 30), false, ""},
      {QRect(10, 80, 40, 6), true, ""},
      {QRect(10, 88, 40, 6), true, ""},
      {QRect(60, 80, metrics.horizontalAdvance(QStringLiteral("PÁRA")), 13), true, ""},
      {QRect(100, 80, metrics.horizontalAdvance(QStringLiteral("stC")), 13), true, ""},
      {QRect(10, 100, 30, 21), true, "cíl"},
      {QRect(50, 100, 30, 21), true, ""},
      {QRect(300, 250, 30, 21), false, ""},
      {QRect(120, 100, 30, 21), true, ""},
      {QRect(80, 130, 20, 21), true, ""},
  };
  ASSERT_EQ(built.controls.size(), kRecords.size());
  // Index into the canvas's own list, which has no edits in it. It moves on only for painted
  // controls and ends at 13, the 18 records less 5 edits.
  std::size_t painted = 0;
  for (std::size_t i = 0; i < kRecords.size(); ++i) {
    const TControl* control = built.controls[i];
    SCOPED_TRACE(kRecords[i].name);
    EXPECT_EQ(control->Name(), kRecords[i].name);
    EXPECT_EQ(control->BoundsRect(), expected[i].box);
    EXPECT_EQ(control->IsShown(), expected[i].shown);
    EXPECT_EQ(control->HintText(), QString::fromUtf8(expected[i].hint));
    // ShowHint is switched on exactly for the records that have a hint.
    EXPECT_EQ(control->ShowHint(), !kRecords[i].hint.empty());
    const bool is_edit = kRecords[i].kind == kEdit || kRecords[i].kind == kMaskEdit;
    if (!is_edit) {
      // The painted controls, in the records' order, which is their painting order.
      ASSERT_LT(painted, canvas_.Controls().size());
      EXPECT_EQ(canvas_.Controls()[painted++].get(), control);
    }
  }
  // Catches painted controls on the canvas that belong to no record.
  EXPECT_EQ(painted, canvas_.Controls().size());
}

TEST_F(FormBuilderTest, PicturesGaugesBevelsAndLabelsTakeTheirSettings) {
  const BuiltControls built = Build(13);
  // Gives null for an unknown name; dynamic_cast passes null through, so the ASSERT after each
  // lookup reports both a missing control and one of the wrong class. The cast on the last return
  // gives both returns the same type, which the lambda needs.
  const auto find = [&](std::string_view name) {
    for (TControl* control : built.controls) {
      if (control->Name() == name) return control;
    }
    return static_cast<TControl*>(nullptr);
  };
  // "Empty" names no picture kind and must end up with a null image.
  const std::pair<const char*, QImage> pictures[] = {
      {"Picture", pictures_.schematic},
      {"Running", pictures_.pump_running},
      {"Stopped", pictures_.pump_stopped},
      {"Converter", pictures_.converter},
      {"Empty", QImage()},
  };
  for (const auto& [name, picture] : pictures) {
    const auto* image = dynamic_cast<const TImage*>(find(name));
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->Picture(), picture) << name;
  }

  // "Inked" brings its own colour and "Meter" does not; the font itself is the form's in both
  // cases.
  const std::pair<const char*, TColor> gauges[] = {{"Meter", kInk}, {"Inked", clWhite}};
  for (const auto& [name, ink] : gauges) {
    const auto* gauge = dynamic_cast<const TGauge*>(find(name));
    ASSERT_NE(gauge, nullptr) << name;
    EXPECT_EQ(gauge->BackColor(), RgbColor(10, 20, 30)) << name;
    EXPECT_EQ(gauge->ForeColor(), RgbColor(40, 50, 60)) << name;
    EXPECT_EQ(gauge->Value().MinValue(), 5) << name;
    EXPECT_EQ(gauge->Value().MaxValue(), 50) << name;
    EXPECT_EQ(gauge->Font().font, DesignFont()) << name;
    EXPECT_EQ(gauge->Font().color, ink) << name;
  }

  const auto* line = dynamic_cast<const TBevel*>(find("Line"));
  const auto* rule = dynamic_cast<const TBevel*>(find("Rule"));
  ASSERT_NE(line, nullptr);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(line->Shape(), TBevelShape::kLeftLine);
  EXPECT_EQ(line->Style(), TBevelStyle::kLowered);
  // The record of "Rule" gives neither shape nor style, so this pins the defaults of
  // ControlRecord.
  EXPECT_EQ(rule->Shape(), TBevelShape::kBottomLine) << "the default";
  EXPECT_EQ(rule->Style(), TBevelStyle::kRaised) << "the default";

  const std::pair<const char*, TColor> labels[] = {{"Caption", kInk}, {"Tinted", clActiveCaption}};
  for (const auto& [name, ink] : labels) {
    const auto* label = dynamic_cast<const TLabel*>(find(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->Color(), RgbColor(1, 2, 3)) << "the window colour fills " << name;
    EXPECT_EQ(label->Font().color, ink) << name;
    EXPECT_EQ(label->Font().font, DesignFont()) << name;
  }
  // The loop above has already asserted that this lookup succeeds, so the result can be used
  // directly.
  EXPECT_EQ(dynamic_cast<const TLabel*>(find("Caption"))->Caption(), QStringLiteral("PÁRA"));
}

TEST_F(FormBuilderTest, EditsAreChildWindowsLinkedInTabOrder) {
  const BuiltControls built = Build(13);
  struct Expected {
    const char* name;
    bool masked;
    const char* text;
    TColor ink;
  };
  // In record order, which is not the tab order. "Masked" has no text in its record and starts
  // empty.
  const Expected expected[] = {
      {"Third", true, "20", kInk},    {"First", false, "a", kInk}, {"Second", false, " ", kInk},
      {"Loose", false, "x", clWhite}, {"Masked", true, "", kInk},
  };
  ASSERT_EQ(built.edits.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const TEdit* edit = built.edits[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(edit->Name(), expected[i].name);
    // A TMaskEdit is also a TEdit, so the cast tells the two apart in both directions.
    EXPECT_EQ(dynamic_cast<const TMaskEdit*>(edit) != nullptr, expected[i].masked);
    EXPECT_EQ(edit->text(), QString::fromUtf8(expected[i].text));
    EXPECT_EQ(edit->Value().Text(), expected[i].text);
    EXPECT_EQ(edit->ControlFont().color, expected[i].ink);
    EXPECT_EQ(edit->font(), DesignFont());
    EXPECT_EQ(edit->parentWidget(), &canvas_);
  }

  // By tab order 0..3; the edit without one is left out of the chain.
  std::vector<std::string> order;
  for (const TEdit* edit : built.tab_stops) order.push_back(edit->Name());
  // The records carry the orders 2, 0, 1 and 3. The hidden "Second" keeps its place in the chain.
  EXPECT_EQ(order, (std::vector<std::string>{"First", "Second", "Third", "Masked"}));
  // Starts at 1 to compare neighbours; each stop must lead straight to the next with no other
  // widget between them.
  for (std::size_t i = 1; i < built.tab_stops.size(); ++i) {
    EXPECT_EQ(built.tab_stops[i - 1]->nextInFocusChain(), built.tab_stops[i]) << order[i];
  }
}

TEST_F(FormBuilderTest, CanvasReachesTheOutermostVisibleControl) {
  Build(13);
  // "Loose" ends at x 149, "Third" and "Loose" at y 120, "Masked" at y 150; the hidden
  // backdrop, gauge and edit reach further.
  EXPECT_EQ(canvas_.size(), QSize(150, 151));
  EXPECT_EQ(canvas_.minimumSize(), canvas_.maximumSize()) << "the layout never stretches";
}

TEST_F(FormBuilderTest, ATallerTextScalesEveryBox) {
  // Twice the design height, so positions and sizes double: 10,10 of 30 by 20 becomes 20,20 of 60
  // by 40. The font passed in stays the same, so a label's extent and an edit's height keep their
  // values while their corners move.
  const BuiltControls built = Build(26);
  const QFontMetrics metrics(DesignFont());
  // The numbers are indexes into kRecords, one for each sort of control.
  const std::pair<std::size_t, QRect> boxes[] = {
      {0, QRect(20, 20, 60, 40)},                                                    // picture
      {6, QRect(20, 80, 40, 60)},                                                    // gauge
      {9, QRect(20, 160, 80, 12)},                                                   // bevel
      {11, QRect(120, 160, metrics.horizontalAdvance(QStringLiteral("PÁRA")), 13)},  // label
      {13, QRect(20, 200, 60, 21)},  // edit: its height follows its font
  };
  for (const auto& [index, box] : boxes) {
    EXPECT_EQ(built.controls[index]->BoundsRect(), box) << kRecords[index].name;
  }
  // "Loose" now ends at 2 × (120 + 30) = 300. "Masked" starts at 2 × 130 = 260 and keeps its
  // height of 21, which gives 281 rather than twice the former 151.
  EXPECT_EQ(canvas_.size(), QSize(300, 281));
}

}  // namespace
}  // namespace jtx
