/*
 * Builds the main window through the fixture and checks it from outside: layout, names, timers,
 * handlers, focus, scrolling, scaling, pixels and hints. The recording timer service never fires,
 * so time passes only when a test calls a timer's Tick() or a handler such as Timer5Timer
 * directly. A handler reads values held by the controls and writes others back, which the tests
 * then read from the same controls. Make() is enough for reading values or painting into an image;
 * tests of focus, scroll bars, hints or on-screen pixels need MakeShown(), which shows and
 * activates the window. Client() and Global() work on the fixture's form_, so Make() must come
 * first.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "drawing/gauge_image.h"
#include "drawing/pictures.h"
#include "drawing/schematic.h"
#include "form_fixture.h"
#include "helpers.h"
#include "plant/exceptions.h"
#include "screen/top.h"
#include "support/event_loop.h"
#include "support/recording_errors.h"
#include "support/recording_timers.h"
#include "tasks/timer.h"

namespace jtx {
namespace {

using testing::OnScreen;

// The hint texts are typed out here in full and not read from the form, so a changed wording there
// makes the hint test fail instead of being compared with itself. They are UTF-8 and go through
// QString::fromUtf8 before comparing.
constexpr const char* kH1 = "čerpadlo č.1 - ovládání frekvenčním měničem 0 - 100%";
constexpr const char* kH2 = "čerpadlo č.2 - ovládání zapnuto/vypnuto";
constexpr const char* kH3 = "čerpadlo č.3 - ovládání zapnuto/vypnuto";
constexpr const char* kH4 = "regulační ventil topné větve";
constexpr const char* kH5 = "frekvenční měnič čerpadla č.1";
constexpr const char* kH6 = "zadej teplotu v rozmezí 15 až 25stC";
constexpr const char* kH7 = "průtok";

// The gauge colours as Qt sees them. The gauges themselves hold a number with red in its lowest
// byte: 33023 is 0x0080FF, so red 255, green 128, blue 0, which is this orange.
const QColor kOrange(255, 128, 0);
const QColor kLime(0, 255, 0);

using testing::Settle;

// The window colour is looked up at each call, while the two constants above are built before any
// test runs.
QColor Face() {
  return ResolveColor(clBtnFace);
}

// Adds two views of the client area to the fixture. GoogleTest makes a new fixture object for each
// test, so a window changed by one test is never seen by the next.
class FormTest : public testing::FormFixture {
 protected:
  // Paints the client area afresh, child edits included, so it works on a window that was never
  // shown. The conversion to RGB32 matters because QImage's comparison also compares formats. For
  // what is really on screen at this moment use OnScreen() instead.
  QImage Client() const {
    return form_->ClientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Takes client coordinates, so the result moves along when the layout is scrolled inside the
  // window.
  QPoint Global(int x, int y) const { return form_->ClientArea()->mapToGlobal(QPoint(x, y)); }
};

// ---- the form description

// What the description yields, as the screen shows the plant: the controls in creation order,
// painted in that order with the edits above them; each pump's stopped picture over its running
// one with its gauge beside it; the three branches alike, a step apart, each valve gauge above its
// target and the target's unit beside it; hints on what the operator can ask about.
TEST_F(FormTest, TheScreenShowsThePlantAsItIsBuilt) {
  TForm1& form = Make();
  std::vector<const TGraphicControl*> painted;
  for (const auto& control : form.ClientArea()->Controls()) painted.push_back(control.get());
  // Walks the client area's own list in step with the form's list: it advances only at a control
  // that is not an edit. A control painted out of order therefore fails at the first place where
  // the two lists part.
  std::size_t next_painted = 0;
  for (const TControl* control : form.Controls()) {
    SCOPED_TRACE(control->Name());
    EXPECT_EQ(control->ShowHint(), !control->HintText().isEmpty());
    if (const auto* edit = dynamic_cast<const TEdit*>(control)) {
      EXPECT_EQ(edit->parentWidget(), form.ClientArea());
      EXPECT_EQ(edit->text(), QString::fromStdString(edit->Value().Text()));
    } else {
      // Everything but the edits is painted by the client area, in this same order.
      ASSERT_LT(next_painted, painted.size());
      EXPECT_EQ(painted[next_painted++], control);
    }
  }
  // Catches the other direction: a control that the client area paints but the form's list lacks
  // would leave the index short of the end.
  EXPECT_EQ(next_painted, painted.size());

  const QRect schematic = form.Find<TImage>("Image1")->BoundsRect();
  for (int pump = 1; pump <= 3; ++pump) {
    SCOPED_TRACE("pump " + std::to_string(pump));
    // The three loops' names follow from the pump number by fixed offsets: pump 1 has Image2
    // running, Image5 stopped and Gauge4; pump 3 has Image4, Image7 and Gauge6. Gauge1 to Gauge3
    // belong to the valves.
    const TImage* running = form.Find<TImage>("Image" + std::to_string(pump + 1));
    const TImage* stopped = form.Find<TImage>("Image" + std::to_string(pump + 4));
    const TGauge* gauge = form.Find<TGauge>("Gauge" + std::to_string(pump + 3));
    EXPECT_EQ(stopped->BoundsRect(), running->BoundsRect());
    EXPECT_TRUE(stopped->Visible()) << "every pump is stopped at first";
    EXPECT_EQ(stopped->HintText(), running->HintText());
    EXPECT_TRUE(running->HintText().contains(QString::number(pump))) << "its hint names it";
    EXPECT_EQ(gauge->BoundsRect().top(), running->BoundsRect().top());
    // QRect::right() is left + width - 1, the last column inside the box, so gauge and picture
    // share one column. Pump 1's picture covers x 88 to 112 and its gauge starts at 112. The pixel
    // and hint tests below depend on this overlap.
    EXPECT_EQ(gauge->BoundsRect().left(), running->BoundsRect().right()) << "right beside it";
    EXPECT_TRUE(gauge->HintText().isEmpty());
    EXPECT_TRUE(schematic.contains(running->BoundsRect())) << "on the schematic";
  }
  for (int branch = 1; branch <= 3; ++branch) {
    SCOPED_TRACE("branch " + std::to_string(branch));
    const std::string b = std::to_string(branch);
    const QRect valve = form.Find<TGauge>("Gauge" + b)->BoundsRect();
    const TMaskEdit* target = form.Find<TMaskEdit>("MaskEdit" + b);
    const QRect unit = form.Find<TLabel>("Label" + b)->BoundsRect();
    const TEdit* readout = form.Find<TEdit>("Edit" + b);
    EXPECT_EQ(target->Value().Text(), "20");
    EXPECT_EQ(form.Find<TLabel>("Label" + b)->Caption(), QStringLiteral("stC"));
    // isHidden() and not isVisible(): this window has not been shown, so isVisible() would be
    // false for the targets too. isHidden() tells whether the edit itself was hidden, whatever its
    // parent's state.
    EXPECT_FALSE(target->isHidden());
    EXPECT_TRUE(readout->isHidden()) << "nothing reads the offset's readout";
    // A single space is the text before any handler has written. The handlers write numbers, so
    // this start value lets a test tell an untouched readout from one that was set to 0.
    EXPECT_EQ(readout->Value().Text(), " ");
    EXPECT_LT(valve.bottom(), target->geometry().top()) << "the valve above its target";
    EXPECT_GT(unit.left(), target->geometry().right()) << "the unit after the target";
    // The point takes its x from the target itself, so only the height is really tested: the
    // middle of the unit must fall between the target's top and bottom.
    EXPECT_TRUE(target->geometry().contains(QPoint(target->geometry().left(), unit.center().y())))
        << "the unit on the target's line";
    EXPECT_TRUE(schematic.contains(valve)) << "on the schematic";
    // The branches are alike: each is the one before it, a step to the right.
    if (branch > 1) {
      const std::string a = std::to_string(branch - 1);
      // The step is measured from the valve gauges and then demanded of the target and the unit as
      // well. Between the first two branches it is 408 - 288 = 120, so Label1 at x 392 puts Label2
      // at 512. Moving one control of a branch alone breaks the match.
      const int step = valve.left() - form.Find<TGauge>("Gauge" + a)->BoundsRect().left();
      EXPECT_GT(step, valve.width());
      EXPECT_EQ(target->geometry(),
                form.Find<TMaskEdit>("MaskEdit" + a)->geometry().translated(step, 0));
      EXPECT_EQ(unit, form.Find<TLabel>("Label" + a)->BoundsRect().translated(step, 0));
      EXPECT_EQ(valve, form.Find<TGauge>("Gauge" + a)->BoundsRect().translated(step, 0));
      EXPECT_EQ(target->HintText(), form.Find<TMaskEdit>("MaskEdit" + a)->HintText());
    }
  }
  const TEdit* flow = form.Find<TEdit>("Edit4");
  EXPECT_FALSE(flow->isHidden());
  EXPECT_EQ(flow->Value().Text(), " ");
  EXPECT_EQ(form.Find<TLabel>("label4")->Caption(), QStringLiteral("%"));
  EXPECT_GT(form.Find<TLabel>("label4")->BoundsRect().left(), flow->geometry().right())
      << "the flow's unit after it";
  // The schematic's names are drawn on it.
  for (const char* name : {"Label5", "Label6", "Label7", "Label8", "Label9"}) {
    EXPECT_TRUE(schematic.contains(form.Find<TLabel>(name)->BoundsRect())) << name;
  }
}

TEST_F(FormTest, LabelsTakeTheExtentOfTheirCaptionInTheDesignFont) {
  TForm1& form = Make();
  EXPECT_EQ(form.FormFont().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(form.FormFont().pixelSize(), 11);
  EXPECT_EQ(form.TextHeight(), 13) << "no scaling at 96 dpi";
  // The design font measured 67; DejaVu Sans, standing in for it, measures 68.
  EXPECT_EQ(form.Find<TLabel>("Label6")->BoundsRect(), QRect(64, 464, 68, 13));
  // A label's box starts at its designed corner, but its size comes from the font: the width from
  // the caption, the height from the text height of 13. These widths hold only for the font
  // asserted above.
  EXPECT_EQ(form.Find<TLabel>("Label5")->BoundsRect(), QRect(64, 352, 28, 13));
  EXPECT_EQ(form.Find<TLabel>("Label1")->BoundsRect(), QRect(392, 248, 18, 13));
}

TEST_F(FormTest, ControlsAndTimersAreFoundByTheirNames) {
  TForm1& form = Make();
  for (const TControl* control : form.Controls()) {
    // Looking each control up by its own name must give back that very object. This also proves
    // the names unique, since with a duplicate one of the two controls would get the other one
    // back.
    EXPECT_EQ(form.Find<TControl>(control->Name()), control) << control->Name();
  }
  for (const char* name : {"Timer1", "Timer2", "Timer3", "Timer4", "Timer5"}) {
    const TTimer* timer = form.Find<TTimer>(name);
    ASSERT_NE(timer, nullptr) << name;
    EXPECT_EQ(timer->Name(), name);
  }
  // A lookup needs both the name and the type to fit and gives null otherwise; it does not throw.
  // Tests that dereference the result directly rely on the name being right.
  EXPECT_EQ(form.Find<TGauge>("Image1"), nullptr) << "a control of another class";
  EXPECT_EQ(form.Find<TControl>("Timer1"), nullptr) << "a timer is no control";
  EXPECT_EQ(form.Find<TGauge>("Gauge7"), nullptr);
  EXPECT_EQ(form.Find<TTimer>("Timer6"), nullptr);
}

TEST_F(FormTest, PlantWorksOnTheNamedControlsAndTimers) {
  TForm1& form = Make();
  // The plant logic gets pointers to the value objects inside the controls, not copies. Comparing
  // addresses shows that a write by the plant is a write to the control of that name; equal values
  // alone would not, since the three branches start alike.
  const PlantObjects& plant = form.Plant();
  for (int i = 0; i < 3; ++i) {
    const std::string branch = std::to_string(i + 1);
    SCOPED_TRACE(branch);
    EXPECT_EQ(plant.targets[i], &form.Find<TMaskEdit>("MaskEdit" + branch)->Value());
    EXPECT_EQ(plant.valves[i], &form.Find<TGauge>("Gauge" + branch)->Value());
    EXPECT_EQ(plant.readouts[i], &form.Find<TEdit>("Edit" + branch)->Value());
    // The period is compared by its value and not by address. That still finds a mix-up, because
    // the three timers start at 500, 600 and 700.
    EXPECT_EQ(plant.periods[i]->Interval(), form.Find<TTimer>("Timer" + branch)->Interval());
    EXPECT_EQ(plant.pumps[i], &form.Find<TGauge>("Gauge" + std::to_string(i + 4))->Value());
    EXPECT_EQ(plant.stopped[i],
              &form.Find<TImage>("Image" + std::to_string(i + 5))->VisibleValue());
  }
  EXPECT_EQ(plant.flow, &form.Find<TEdit>("Edit4")->Value());
}

TEST_F(FormTest, PicturesAndGaugesStartAsDescribed) {
  TForm1& form = Make();
  // The picture keeps its natural size even though Image1's box is larger, 633 by 393. The strip
  // left over at the right and bottom is what the pixel test probes for bare window colour.
  EXPECT_EQ(form.Find<TImage>("Image1")->Picture().size(), SchematicNaturalSize(96));
  EXPECT_EQ(form.Find<TImage>("Image1")->Picture().size(), QSize(608, 382));
  for (const TImage* running :
       {form.Find<TImage>("Image2"), form.Find<TImage>("Image3"), form.Find<TImage>("Image4")}) {
    EXPECT_EQ(running->Picture(), PumpPicture(true)) << running->Name();
  }
  for (const TImage* stopped :
       {form.Find<TImage>("Image5"), form.Find<TImage>("Image6"), form.Find<TImage>("Image7")}) {
    EXPECT_EQ(stopped->Picture(), PumpPicture(false)) << stopped->Name();
    EXPECT_TRUE(stopped->Visible());
  }
  EXPECT_EQ(form.Find<TImage>("Image8")->Picture(), ConverterPicture());

  const TGauge* gauges[] = {form.Find<TGauge>("Gauge1"), form.Find<TGauge>("Gauge2"),
                            form.Find<TGauge>("Gauge3"), form.Find<TGauge>("Gauge4"),
                            form.Find<TGauge>("Gauge5"), form.Find<TGauge>("Gauge6")};
  for (const TGauge* gauge : gauges) {
    SCOPED_TRACE(gauge->Name());
    EXPECT_EQ(gauge->Progress(), 0);
    EXPECT_EQ(gauge->Value().MinValue(), 0);
    EXPECT_EQ(gauge->Value().MaxValue(), 100);
    // The same orange as kOrange, in the number form explained there; the pixel test ties the two
    // together by composing a gauge from kOrange and comparing it with this one.
    EXPECT_EQ(gauge->BackColor(), 33023u);
    EXPECT_EQ(gauge->ForeColor(), clLime);
    EXPECT_EQ(gauge->Font().font, form.FormFont());
  }
  // The fonts differ in colour on purpose of the check that follows: with three equal colours, the
  // equal images below would prove nothing.
  EXPECT_EQ(form.Find<TGauge>("Gauge4")->Font().color, clWindowText);
  EXPECT_EQ(form.Find<TGauge>("Gauge5")->Font().color, clActiveCaption);
  EXPECT_EQ(form.Find<TGauge>("Gauge6")->Font().color, clWhite);
  // All six look alike: the font's colour never reaches the pixels.
  EXPECT_EQ(form.Find<TGauge>("Gauge5")->Compose(), form.Find<TGauge>("Gauge4")->Compose());
  EXPECT_EQ(form.Find<TGauge>("Gauge6")->Compose(), form.Find<TGauge>("Gauge4")->Compose());

  EXPECT_EQ(form.Find<TBevel>("Bevel1")->Shape(), TBevelShape::kLeftLine);
  EXPECT_EQ(form.Find<TBevel>("Bevel2")->Shape(), TBevelShape::kBottomLine);
  EXPECT_EQ(form.Find<TBevel>("Bevel3")->Shape(), TBevelShape::kBottomLine);
  for (const TBevel* bevel :
       {form.Find<TBevel>("Bevel1"), form.Find<TBevel>("Bevel2"), form.Find<TBevel>("Bevel3")}) {
    EXPECT_EQ(bevel->Style(), TBevelStyle::kRaised);
  }
}

TEST_F(FormTest, WindowSettings) {
  TForm1& form = Make();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("JTX - topení  DEMO"));
  // The state is already set on a window not yet shown. MakeShown() clears it first, as a
  // maximized window would not take the designed frame checked next.
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized) << "shows maximized";
  // The frame is 696 wide and the layout 697, so even without borders the layout does not fit
  // across. The scroll bar test depends on this one pixel.
  EXPECT_EQ(TForm1::DesignedFrame(), QRect(192, 107, 696, 562));
  EXPECT_EQ(form.ClientArea()->size(), QSize(697, 497));
  EXPECT_EQ(form.palette().color(QPalette::Window), Face());
}

// ---- timers and handlers

TEST_F(FormTest, TimersStartInOrderWithTheirIntervals) {
  Make();
  const std::pair<const char*, std::uint32_t> expected[] = {
      {"Timer1", 500}, {"Timer2", 600}, {"Timer3", 700}, {"Timer4", 2000}, {"Timer5", 1000}};
  const auto& started = timers_.StartedTimers();
  // Must hold before the loop, which indexes both lists by the number of started timers.
  ASSERT_EQ(started.size(), std::size(expected));
  for (std::size_t i = 0; i < started.size(); ++i) {
    EXPECT_EQ(started[i].name, expected[i].first);
    EXPECT_EQ(started[i].interval, expected[i].second) << started[i].name;
  }
  EXPECT_EQ(timers_.Running(), 5u);
  // The window has to go before the timer service it was given a reference to. The fixture
  // declares form_ after timers_, so ordinary teardown keeps that order too.
  form_.reset();
  EXPECT_EQ(timers_.Running(), 0u) << "the window stops its timers when it goes";
}

TEST_F(FormTest, RefusedTimerMakesTheConstructionFail) {
  for (int refused = 1; refused <= 5; ++refused) {
    // A service of its own for each round, so the count of starts begins at zero and nothing is
    // left from the round before.
    testing::RecordingTimers timers;
    timers.RefuseStart(refused);
    try {
      TForm1 form(timers, errors_, format_, 96);
      ADD_FAILURE() << "start " << refused << " refused, yet the window was built";
    } catch (const EOutOfResources& error) {
      EXPECT_EQ(error.Message(), "Not enough timers available");
    }
    // The constructor threw, so the window's own destructor does not run, and the timers already
    // started must still be stopped. With the third start refused, two timers were recorded and
    // both must have left the running map.
    EXPECT_EQ(timers.Running(), 0u) << "no timer of the failed window keeps running";
    // The fake returns 0 for the refused start before it records anything, and the window must
    // give up there. Refusing start 3 leaves 2 records; going on to the next timer would leave
    // more.
    EXPECT_EQ(static_cast<int>(timers.StartedTimers().size()), refused - 1);
  }
}

TEST_F(FormTest, ValveHandlersWorkOnTheirOwnBranch) {
  TForm1& form = Make();
  struct Branch {
    // Handlers are kept as member pointers so that one loop can drive all three branches. They are
    // called directly and not through Tick(), so an exception reaches the test instead of the
    // error handler.
    void (TForm1::*handler)(TTimer&);
    TMaskEdit* target;
    TGauge* valve;
    TTimer* timer;
    std::uint32_t fast;
    std::uint32_t slow;
  };
  // The slow periods are data and not derived from the fast ones: 500 goes to 1500 and 600 to
  // 1800, three times each, but 700 also goes to 1800.
  const Branch branches[] = {
      {&TForm1::Timer1Timer, form.Find<TMaskEdit>("MaskEdit1"), form.Find<TGauge>("Gauge1"),
       form.Find<TTimer>("Timer1"), 500, 1500},
      {&TForm1::Timer2Timer, form.Find<TMaskEdit>("MaskEdit2"), form.Find<TGauge>("Gauge2"),
       form.Find<TTimer>("Timer2"), 600, 1800},
      {&TForm1::Timer3Timer, form.Find<TMaskEdit>("MaskEdit3"), form.Find<TGauge>("Gauge3"),
       form.Find<TTimer>("Timer3"), 700, 1800},
  };
  for (std::size_t b = 0; b < std::size(branches); ++b) {
    const Branch& branch = branches[b];
    SCOPED_TRACE(branch.valve->Name());
    // Above the temperature of 20: only this branch's valve opens, by 3 from shut.
    branch.target->Value().SetText("21");
    (form.*branch.handler)(*branch.timer);
    // The other valves must read 0, which holds in later rounds only because each round shuts its
    // valve again at the end.
    for (std::size_t other = 0; other < std::size(branches); ++other) {
      EXPECT_EQ(branches[other].valve->Progress(), other == b ? 3 : 0);
    }
    // Below it: the valve closes and this branch's timer takes its slow period.
    branch.target->Value().SetText("19");
    (form.*branch.handler)(*branch.timer);
    (form.*branch.handler)(*branch.timer);
    // Opening and closing have different steps: the single call above opened the valve to 3, and
    // the two calls here close it by 1 each, 3 to 2 to 1.
    EXPECT_EQ(branch.valve->Progress(), 1);
    for (const Branch& other : branches) {
      EXPECT_EQ(other.timer->Interval(), &other == &branch ? branch.slow : other.fast);
    }
    // Not a number: the conversion fails before anything changes.
    branch.target->Value().SetText("abc");
    try {
      (form.*branch.handler)(*branch.timer);
      ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "'abc' is not a valid floating point value");
    }
    // Still 1, so the handler reads the target before it touches the valve. If it moved the valve
    // first, a bad entry would let the valve drift with each tick.
    EXPECT_EQ(branch.valve->Progress(), 1);
    // Put the branch back as it started.
    branch.target->Value().SetText("20");
    // Without this the next round fails: it expects the other valves at 0 and the other timers at
    // their fast periods.
    branch.valve->SetProgress(0);
    branch.timer->SetInterval(branch.fast);
  }
}

TEST_F(FormTest, TimerTicksReachTheHandlersAndReportFailures) {
  TForm1& form = Make();
  form.Find<TMaskEdit>("MaskEdit1")->Value().SetText("abc");
  // Through Tick() the conversion error does not reach the caller. It ends up in the error handler
  // with the timer's name, so one bad target does not stop the ticks that follow.
  form.Find<TTimer>("Timer1")->Tick();
  ASSERT_EQ(errors_.Reports().size(), 1u);
  EXPECT_EQ(errors_.Reports()[0].timer, "Timer1");
  EXPECT_EQ(errors_.Reports()[0].class_name, "EConvertError");
  EXPECT_EQ(errors_.Reports()[0].message, "'abc' is not a valid floating point value");

  form.Find<TMaskEdit>("MaskEdit2")->Value().SetText("25");
  form.Find<TTimer>("Timer2")->Tick();
  EXPECT_EQ(form.Find<TGauge>("Gauge2")->Progress(), 3);
  // With only the second valve open, the total is 3, and pump 1 alone carries it. Gauge1 adds
  // nothing, because its handler failed before opening the valve.
  form.Find<TTimer>("Timer5")->Tick();
  EXPECT_EQ(form.Find<TGauge>("Gauge4")->Progress(), 3);
  form.Find<TTimer>("Timer4")->Tick();
  // The text was a space before, so "0" shows that the fourth timer's handler has run.
  EXPECT_EQ(form.Find<TEdit>("Edit2")->Value().Text(), "0");
  EXPECT_EQ(errors_.Reports().size(), 1u);
}

TEST_F(FormTest, TemperatureModelWritesEachBranchReadout) {
  TForm1& form = Make();
  form.Find<TGauge>("Gauge1")->SetProgress(100);
  form.Find<TGauge>("Gauge2")->SetProgress(50);
  // Two calls with valves at 100, 50 and 0 leave offsets of 1, 0 and -1: an open valve warms its
  // branch, a half open one holds it, a shut one lets it cool. Valve 3 is left at its starting 0.
  form.Timer4Timer(*form.Find<TTimer>("Timer4"));
  form.Timer4Timer(*form.Find<TTimer>("Timer4"));
  EXPECT_EQ(form.Find<TEdit>("Edit1")->Value().Text(), "1");
  EXPECT_EQ(form.Find<TEdit>("Edit2")->Value().Text(), "0");
  EXPECT_EQ(form.Find<TEdit>("Edit3")->Value().Text(), "-1");
  EXPECT_EQ(form.Find<TEdit>("Edit4")->Value().Text(), " ")
      << "the flow readout is not the model's";
  // The model keeps its offsets as numbers in the plant, and the edits hold only their text. The
  // first and third are checked here so that both signs are covered.
  EXPECT_EQ(*form.Plant().offsets[0], 1.0);
  EXPECT_EQ(*form.Plant().offsets[2], -1.0);
}

TEST_F(FormTest, PumpStagingSetsPumpsPicturesAndFlow) {
  TForm1& form = Make();
  struct Case {
    int valves[3];
    int pumps[3];
    bool stopped[3];
    const char* flow;
  };
  // The flow is the sum of the valves divided by 3 and cut to a whole number: 101 gives 33, not
  // 34, and 201 gives 67. Pumps 2 and 3 are either off or at 100, and pump 1 takes the rest, so
  // 101 becomes 1 + 100 and 201 becomes 1 + 100 + 100. The last case goes back to a small total,
  // to see pumps 2 and 3 switched off again.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {true, true, true}, "0"},
      {{100, 1, 0}, {1, 100, 0}, {false, false, true}, "33"},
      {{100, 100, 1}, {1, 100, 100}, {false, false, false}, "67"},
      {{0, 0, 3}, {3, 0, 0}, {false, true, true}, "1"},
  };
  TGauge* valves[] = {form.Find<TGauge>("Gauge1"), form.Find<TGauge>("Gauge2"),
                      form.Find<TGauge>("Gauge3")};
  TGauge* pumps[] = {form.Find<TGauge>("Gauge4"), form.Find<TGauge>("Gauge5"),
                     form.Find<TGauge>("Gauge6")};
  TImage* stopped[] = {form.Find<TImage>("Image5"), form.Find<TImage>("Image6"),
                       form.Find<TImage>("Image7")};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) valves[i]->SetProgress(c.valves[i]);
    form.Timer5Timer(*form.Find<TTimer>("Timer5"));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pumps[i]->Progress(), c.pumps[i]) << pumps[i]->Name() << " flow " << c.flow;
      // The stopped picture is the one that is switched: hiding it uncovers the running picture
      // beneath, which is left alone.
      EXPECT_EQ(stopped[i]->Visible(), c.stopped[i]) << stopped[i]->Name() << " flow " << c.flow;
    }
    EXPECT_EQ(form.Find<TEdit>("Edit4")->Value().Text(), c.flow);
    // The value and the edit's own text are separate things to check: the first is what the
    // handler wrote, the second what the operator sees.
    EXPECT_EQ(form.Find<TEdit>("Edit4")->text(), QString::fromUtf8(c.flow));
  }
}

// ---- focus and typing

TEST_F(FormTest, FirstFocusSelectsTheFirstTargetAndTabGoesRound) {
  // Focus exists only in an active window, hence MakeShown().
  TForm1& form = MakeShown();
  ASSERT_EQ(QApplication::focusWidget(), form.Find<TMaskEdit>("MaskEdit1"));
  EXPECT_EQ(form.Find<TMaskEdit>("MaskEdit1")->selectedText(), QStringLiteral("20"));

  const std::vector<TEdit*> order = form.TabOrder();
  const std::vector<TEdit*> expected = {
      form.Find<TMaskEdit>("MaskEdit1"), form.Find<TMaskEdit>("MaskEdit2"),
      form.Find<TMaskEdit>("MaskEdit3"), form.Find<TEdit>("Edit4")};
  EXPECT_EQ(order, expected);

  const TEdit* forward[] = {form.Find<TMaskEdit>("MaskEdit2"), form.Find<TMaskEdit>("MaskEdit3"),
                            form.Find<TEdit>("Edit4"), form.Find<TMaskEdit>("MaskEdit1")};
  for (const TEdit* next : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // An assertion that ends the test, since the next key goes to whatever has the focus; after
    // one wrong stop all later steps would fail for the same reason.
    ASSERT_EQ(QApplication::focusWidget(), next) << "Tab to " << next->Name();
    EXPECT_EQ(next->selectedText(), next->text()) << next->Name();
  }
  const TEdit* backward[] = {form.Find<TEdit>("Edit4"), form.Find<TMaskEdit>("MaskEdit3"),
                             form.Find<TMaskEdit>("MaskEdit2"), form.Find<TMaskEdit>("MaskEdit1")};
  for (const TEdit* next : backward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), next) << "Shift+Tab to " << next->Name();
    EXPECT_EQ(next->selectedText(), next->text()) << next->Name();
  }

  // The backward round ended on this edit with its text selected, so the key replaces "20". Had
  // the text not been selected, the result would hold three digits.
  QTest::keyClicks(form.Find<TMaskEdit>("MaskEdit1"), QStringLiteral("5"));
  EXPECT_EQ(form.Find<TMaskEdit>("MaskEdit1")->Value().Text(), "5")
      << "typing replaced the selected text";
  EXPECT_EQ(form.Plant().targets[0]->Text(), "5");
}

TEST_F(FormTest, ReadoutWritesKeepOrReplaceWhatTheUserDid) {
  TForm1& form = MakeShown();
  form.Timer5Timer(*form.Find<TTimer>("Timer5"));
  ASSERT_EQ(form.Find<TEdit>("Edit4")->text(), QStringLiteral("0"));

  form.Find<TEdit>("Edit4")->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(form.Find<TEdit>("Edit4"), QStringLiteral("12"));
  // Leaves a selection behind so that the next write can be seen to drop it.
  form.Find<TEdit>("Edit4")->setSelection(1, 2);
  form.Find<TGauge>("Gauge1")->SetProgress(40);
  form.Find<TGauge>("Gauge2")->SetProgress(80);
  form.Find<TGauge>("Gauge3")->SetProgress(16);  // total 136, flow 45: not what the user typed
  form.Timer5Timer(*form.Find<TTimer>("Timer5"));
  EXPECT_EQ(form.Find<TEdit>("Edit4")->text(), QStringLiteral("45"));
  EXPECT_FALSE(form.Find<TEdit>("Edit4")->hasSelectedText());

  form.Find<TEdit>("Edit4")->setSelection(0, 1);
  // The valves have not changed, so the handler writes "45" over "45". The selection must survive:
  // the pumps are recomputed on each tick, and resetting an equal text would keep disturbing
  // someone who is working in the edit.
  form.Timer5Timer(*form.Find<TTimer>("Timer5"));
  EXPECT_EQ(form.Find<TEdit>("Edit4")->selectedText(), QStringLiteral("4"))
      << "an equal text leaves it alone";
  EXPECT_EQ(form.Find<TEdit>("Edit4")->selectionStart(), 0);
}

// ---- size, scrolling and scaling

TEST_F(FormTest, ScrollBarsOnlyWhenTheClientAreaIsSmallerThanTheLayout) {
  TForm1& form = MakeShown();
  // The fit waits until the window manager's own steps have stopped for a moment.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form.frameGeometry() == QRect(192, 107, 696, 562); }, 5000))
      << "designed bounds are the frame's";
  QScrollArea* scroll = form.ScrollArea();
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible()) << "696 wide is narrower than 697";
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

  struct Case {
    QSize client;
    bool horizontal, vertical;
  };
  // Sizes are those of the client area, without the frame. The second case fits exactly and must
  // show no bar; the next two are short in one direction with ample room in the other, so that the
  // bar that appears does not force its partner to appear too.
  const Case cases[] = {
      {QSize(1000, 800), false, false}, {QSize(697, 497), false, false},
      {QSize(500, 700), true, false},   {QSize(800, 300), false, true},
      {QSize(400, 300), true, true},
  };
  for (const Case& c : cases) {
    form.resize(c.client);
    Settle();
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.horizontal) << c.client.width();
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.vertical) << c.client.height();
    EXPECT_EQ(form.ClientArea()->size(), QSize(697, 497)) << "the layout never stretches";
    EXPECT_EQ(form.Find<TGauge>("Gauge2")->BoundsRect(), QRect(408, 168, 25, 25));
  }
}

TEST_F(FormTest, NoKeyOfAFocusedEditScrollsTheLayout) {
  TForm1& form = MakeShown();
  form.resize(400, 300);
  Settle();
  QScrollBar* horizontal = form.ScrollArea()->horizontalScrollBar();
  QScrollBar* vertical = form.ScrollArea()->verticalScrollBar();
  ASSERT_TRUE(horizontal->isVisible() && vertical->isVisible());
  // Both bars are put in the middle, so a scroll in either direction would change the value. At an
  // end stop, a key that scrolls further that way would go unnoticed.
  horizontal->setValue(horizontal->maximum() / 2);
  vertical->setValue(vertical->maximum() / 2);
  // Read before the edit gets the focus, so the comparisons below would also catch a scroll caused
  // by focusing it.
  const int x = horizontal->value();
  const int y = vertical->value();
  ASSERT_GT(x, 0);
  ASSERT_GT(y, 0);
  TMaskEdit* edit = form.Find<TMaskEdit>("MaskEdit1");
  edit->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), edit);

  // Qt passes a key that a widget does not accept on to its parent, and a scroll area moves on
  // arrow and page keys. A single-line edit has no use for Up or Down, so those are the keys most
  // likely to get through.
  for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                              Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}) {
      // Back between the two digits before each key, so that Left, Right, Home and End each have
      // somewhere to go in the edit.
      edit->setCursorPosition(1);
      QTest::keyClick(edit, key, modifiers);
      ASSERT_EQ(horizontal->value(), x) << "key " << key << " modifiers " << modifiers;
      ASSERT_EQ(vertical->value(), y) << "key " << key << " modifiers " << modifiers;
    }
  }
  EXPECT_EQ(edit->text(), QStringLiteral("20"));
}

TEST_F(FormTest, At120DpiTheLayoutScalesByTheMeasuredTextHeight) {
  TForm1& form = Make(120);
  EXPECT_EQ(form.FormFont().pixelSize(), 14);
  const int height = QFontMetrics(form.FormFont()).height();
  EXPECT_EQ(form.TextHeight(), height);
  // The boxes below are worked out for a text height of 16. With another height they would all be
  // wrong, so the test stops here and names the cause.
  ASSERT_EQ(height, 16) << "DejaVu Sans at 14 pixels";

  struct Case {
    const TControl* control;
    QRect box;
  };
  // Positions scale by 16/13, the ratio of the text heights, and not by 120/96. Image1's left is
  // 64 * 16 / 13 = 78.8, so 79, and its top 104 becomes 128. Edits are the exception in height: 21
  // would scale to 26, but they take the text height plus 8, here 24.
  const Case cases[] = {
      {form.Find<TImage>("Image1"), QRect(79, 128, 779, 484)},
      {form.Find<TGauge>("Gauge1"), QRect(354, 207, 31, 31)},
      {form.Find<TImage>("Image5"), QRect(108, 226, 31, 31)},
      {form.Find<TBevel>("Bevel1"), QRect(49, 236, 11, 61)},
      {form.Find<TMaskEdit>("MaskEdit1"), QRect(443, 295, 31, 24)},
      {form.Find<TEdit>("Edit4"), QRect(217, 148, 30, 24)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control->BoundsRect(), c.box) << c.control->Name();
  // Labels keep their scaled corner and measure their caption in the larger font.
  EXPECT_EQ(form.Find<TLabel>("Label6")->BoundsRect(),
            QRect(79, 571, QFontMetrics(form.FormFont()).horizontalAdvance("KONDENZÁT"), 16));

  // The layout scales by text height, 697 * 16 / 13 = 858, while the schematic drawn in it scales
  // by resolution, 608 * 120 / 96 = 760. The two ratios differ, so picture and box do not grow
  // alike.
  EXPECT_EQ(form.ClientArea()->size(), QSize(858, 612));
  EXPECT_EQ(form.Find<TImage>("Image1")->Picture().size(), QSize(760, 478))
      << "the schematic's own size";
  EXPECT_EQ(form.Find<TImage>("Image2")->Picture().size(), QSize(25, 25))
      << "bitmaps keep their pixels";
  EXPECT_EQ(form.Find<TGauge>("Gauge5")->Font().font.pixelSize(),
            form.Find<TGauge>("Gauge4")->Font().font.pixelSize());
}

TEST_F(FormTest, FontAndLayoutFollowOtherResolutions) {
  // Text heights of DejaVu Sans at 11, 17 and 8 pixels: 13, 20 and 9.
  struct Case {
    int dpi;
    int font_pixels;
    int text_height;
    QRect image1;
    QSize client;
    int edit_height;
  };
  // The far edges are scaled and rounded, and the width is what lies between them. At 72 dpi, 633
  // * 9 / 13 alone would give 438, but the right edge 697 becomes 483 and the left edge 64 becomes
  // 44, so the width is 439. Scaling widths by themselves would leave controls that should meet a
  // pixel apart.
  const Case cases[] = {
      {96, 11, 13, QRect(64, 104, 633, 393), QSize(697, 497), 21},
      {144, 17, 20, QRect(98, 160, 974, 605), QSize(1072, 765), 28},
      {72, 8, 9, QRect(44, 72, 439, 272), QSize(483, 344), 17},
      // No screen to ask: the design resolution.
      {0, 11, 13, QRect(64, 104, 633, 393), QSize(697, 497), 21},
  };
  for (const Case& c : cases) {
    // Replaces and destroys the window of the round before, so pointers to its controls must not
    // be kept across rounds.
    TForm1& form = Make(c.dpi);
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(form.FormFont().pixelSize(), c.font_pixels);
    ASSERT_EQ(form.TextHeight(), c.text_height);
    EXPECT_EQ(form.Find<TImage>("Image1")->BoundsRect(), c.image1);
    EXPECT_EQ(form.ClientArea()->size(), c.client);
    EXPECT_EQ(form.Find<TMaskEdit>("MaskEdit2")->height(), c.edit_height);
  }
}

// ---- pixels

TEST_F(FormTest, ClientAreaPixels) {
  TForm1& form = Make();
  const QImage shown = Client();
  const QColor light = ResolveColor(clBtnHighlight);
  const QColor dark = ResolveColor(clBtnShadow);
  // If the theme gave both the same colour, the bevel checks below could not tell the light line
  // from the dark one.
  ASSERT_NE(light, dark);

  EXPECT_EQ(shown.pixelColor(5, 5), Face()) << "bare window";
  EXPECT_EQ(shown.pixelColor(684, 304), Face()) << "inside Image1's box, beyond the schematic";
  // Schematic and box start at the same corner, so a stretched picture would show itself far from
  // that corner. That is why this point lies near the right edge.
  EXPECT_EQ(shown.pixelColor(664, 370), QColor(0x36, 0x2B, 0x74)) << "return main, unstretched";

  // Gauges are exactly their composed image.
  const QImage gauge = ComposeGaugeImage(QSize(25, 25), 0, kOrange, kLime, form.FormFont());
  for (const TGauge* g :
       {form.Find<TGauge>("Gauge1"), form.Find<TGauge>("Gauge4"), form.Find<TGauge>("Gauge6")}) {
    EXPECT_EQ(shown.copy(g->BoundsRect()), gauge) << g->Name();
  }
  // Stopped pictures cover the running ones (all but the last column, under the pump's gauge).
  EXPECT_EQ(shown.copy(QRect(144, 184, 24, 25)), PumpPicture(false).copy(0, 0, 24, 25));
  // Each pump gauge's first column covers its pump picture's last one.
  EXPECT_EQ(shown.pixelColor(111, 184), QColor(0xC0, 0xC0, 0xC0)) << "pump corner";
  EXPECT_EQ(shown.pixelColor(112, 184), QColor(Qt::black)) << "gauge frame over the pump";
  EXPECT_EQ(shown.pixelColor(168, 196), QColor(Qt::black));

  // Bevel lines, with later bevels over earlier ones and over the pictures.
  for (int y = 193; y <= 240; ++y) {
    // Starts at y 193 because the row above belongs to Bevel2, which is painted later and crosses
    // this line at its upper end.
    ASSERT_EQ(shown.pixelColor(40, y), light) << "Bevel1 at y " << y;
    ASSERT_EQ(shown.pixelColor(41, y), dark) << "Bevel1 at y " << y;
  }
  for (int x = 40; x <= 88; ++x) {
    ASSERT_EQ(shown.pixelColor(x, 191), light) << "Bevel2 at x " << x;
    ASSERT_EQ(shown.pixelColor(x, 192), dark) << "Bevel2 at x " << x;
  }
  for (int x = 64; x <= 256; ++x) {
    ASSERT_EQ(shown.pixelColor(x, 263), light) << "Bevel3 at x " << x;
    ASSERT_EQ(shown.pixelColor(x, 264), dark) << "Bevel3 at x " << x;
  }
  EXPECT_EQ(shown.pixelColor(64, 262), QColor(0x80, 0x00, 0x80)) << "converter body above";
  EXPECT_EQ(shown.pixelColor(42, 200), Face()) << "a bevel draws no background";

  // A label hides what is under its box with the window colour.
  const QColor ink = ResolveColor(clWindowText);
  // Allowing just two colours rules out the schematic showing through and also text with smoothed
  // edges, whose pixels would be mixtures of both.
  const QRect label = form.Find<TLabel>("Label6")->BoundsRect();
  for (int y = label.top(); y <= label.bottom(); ++y) {
    for (int x = label.left(); x <= label.right(); ++x) {
      const QColor pixel = shown.pixelColor(x, y);
      ASSERT_TRUE(pixel == ink || pixel == Face()) << x << "," << y;
    }
  }
}

TEST_F(FormTest, GaugeRedrawsInsideTheHandlerPicturesAtTheNextPaintPass) {
  TForm1& form = MakeShown();
  // Pump 1's picture but for its first column, where Bevel2 ends, and its last, under Gauge4.
  const QRect pump1(89, 184, 23, 25);
  const QImage stopped = PumpPicture(false).copy(1, 0, 23, 25);
  const QImage running = PumpPicture(true).copy(1, 0, 23, 25);
  // OnScreen() returns RGB32, and QImage holds images of different formats to be unequal even if
  // they look the same. This keeps a format mismatch from passing for a wrong picture.
  ASSERT_EQ(stopped.format(), QImage::Format_RGB32);
  ASSERT_EQ(OnScreen(*form.ClientArea(), pump1), stopped);

  form.Find<TMaskEdit>("MaskEdit1")->Value().SetText("25");
  form.Timer1Timer(*form.Find<TTimer>("Timer1"));
  EXPECT_EQ(OnScreen(*form.ClientArea(), form.Find<TGauge>("Gauge1")->BoundsRect()),
            ComposeGaugeImage(QSize(25, 25), 3, kOrange, kLime, form.FormFont()))
      << "the valve gauge is on screen before the handler returns";

  form.Timer5Timer(*form.Find<TTimer>("Timer5"));
  EXPECT_EQ(OnScreen(*form.ClientArea(), form.Find<TGauge>("Gauge4")->BoundsRect()),
            ComposeGaugeImage(QSize(25, 25), 3, kOrange, kLime, form.FormFont()));
  EXPECT_FALSE(form.Find<TImage>("Image5")->Visible());
  // No events have been processed since the handler ran, so the hidden picture is still on screen
  // although Visible() is already false. The gauges repaint at once; a picture waits for the event
  // loop. Calling Settle() any earlier would hide this difference.
  EXPECT_EQ(OnScreen(*form.ClientArea(), pump1), stopped) << "not yet repainted";
  Settle();
  EXPECT_EQ(OnScreen(*form.ClientArea(), pump1), running) << "the running pump shows";
  EXPECT_EQ(OnScreen(*form.ClientArea(), form.Find<TEdit>("Edit4")->geometry()),
            form.Find<TEdit>("Edit4")->grab().toImage().convertToFormat(QImage::Format_RGB32))
      << "the edit lies above the painted controls";

  form.Find<TImage>("Image5")->SetVisible(true);
  Settle();
  EXPECT_EQ(OnScreen(*form.ClientArea(), pump1), stopped);
}

// ---- hints

TEST_F(FormTest, HintBelongsToTheTopmostControlUnderThePointer) {
  TForm1& form = MakeShown();
  struct Case {
    QPoint at;  // client coordinates
    const TControl* control;
    const char* text;
    const char* why;
  };
  // Several points come in pairs one pixel or a few apart, to fix where one control covers
  // another: x 111 is still pump 1's picture, x 112 already its gauge. A control on top without a
  // hint also blocks the hint of the one beneath; the search does not go on downwards.
  const Case cases[] = {
      {QPoint(420, 180), form.Find<TGauge>("Gauge2"), kH4, "valve gauge"},
      {QPoint(288, 168), form.Find<TGauge>("Gauge1"), kH4, "gauge's top-left pixel"},
      {QPoint(124, 196), nullptr, "", "pump gauge has no hint"},
      {QPoint(112, 196), nullptr, "", "pump gauge column over the pump picture"},
      {QPoint(111, 196), form.Find<TImage>("Image5"), kH1, "stopped pump 1"},
      {QPoint(150, 190), form.Find<TImage>("Image6"), kH2, "stopped pump 2"},
      {QPoint(210, 200), form.Find<TImage>("Image7"), kH3, "stopped pump 3"},
      {QPoint(88, 190), nullptr, "", "bevel end over the pump picture"},
      {QPoint(88, 194), form.Find<TImage>("Image5"), kH1, "pump picture below the bevel"},
      {QPoint(20, 250), form.Find<TImage>("Image8"), kH5, "converter"},
      {QPoint(70, 300), form.Find<TImage>("Image8"), kH5, "converter box beyond its picture"},
      {QPoint(66, 263), nullptr, "", "bevel over the converter"},
      {QPoint(280, 260), nullptr, "", "label"},
      {QPoint(400, 106), nullptr, "", "bare schematic"},
      {QPoint(5, 5), nullptr, "", "bare window"},
      {QPoint(365, 245), form.Find<TMaskEdit>("MaskEdit1"), kH6, "target edit"},
      {QPoint(180, 125), form.Find<TEdit>("Edit4"), kH7, "flow edit"},
      {QPoint(365, 300), nullptr, "", "where a hidden edit lies"},
  };
  for (const Case& c : cases) {
    const std::optional<HintTarget> hint = form.HintTargetAt(Global(c.at.x(), c.at.y()));
    if (c.control == nullptr) {
      EXPECT_FALSE(hint.has_value()) << c.why;
      continue;
    }
    ASSERT_TRUE(hint.has_value()) << c.why;
    // The table holds TControl pointers, and those are what gets turned into void*. An edit is
    // both a QWidget and a TControl, and such an object can have a different address as each, so
    // converting straight from the edit's own type could fail to match.
    EXPECT_EQ(hint->control, static_cast<const void*>(c.control)) << c.why;
    EXPECT_EQ(hint->text, QString::fromUtf8(c.text)) << c.why;
    const QRect box = c.control->BoundsRect();
    // The bounds are the control's whole box in global coordinates, even where another control
    // covers part of it.
    EXPECT_EQ(hint->global_bounds, QRect(Global(box.x(), box.y()), box.size())) << c.why;
  }

  // A running pump's hint comes from the picture beneath once the stopped one is hidden.
  form.Find<TImage>("Image5")->SetVisible(false);
  const std::optional<HintTarget> running = form.HintTargetAt(Global(100, 196));
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->control, static_cast<const void*>(form.Find<TImage>("Image2")));
  EXPECT_EQ(running->text, QString::fromUtf8(kH1));
}

TEST_F(FormTest, HintFollowsTheScrolledLayoutAndIgnoresTheScrollBar) {
  TForm1& form = MakeShown();
  form.resize(400, 300);
  Settle();
  QScrollBar* horizontal = form.ScrollArea()->horizontalScrollBar();
  ASSERT_TRUE(horizontal->isVisible());
  // Scrolling moves the client area under the window, so the same client point now has another
  // global position. Both the lookup and the returned bounds have to take that into account.
  horizontal->setValue(100);
  Settle();
  const std::optional<HintTarget> hint = form.HintTargetAt(Global(420, 180));
  ASSERT_TRUE(hint.has_value());
  EXPECT_EQ(hint->control, static_cast<const void*>(form.Find<TGauge>("Gauge2")));
  EXPECT_EQ(hint->global_bounds.topLeft(), form.ClientArea()->mapToGlobal(QPoint(408, 168)));

  // The scroll bar hides part of the converter's box; over the bar there is no control.
  horizontal->setValue(0);
  Settle();
  const QPoint on_bar = horizontal->mapToGlobal(QPoint(20, horizontal->height() / 2));
  const QPoint beneath = form.ClientArea()->mapFromGlobal(on_bar);
  // Makes sure the last check means something: there really is a control with a hint at that
  // client point, hidden by the bar. Over an empty spot the lookup would come back empty anyway.
  ASSERT_EQ(form.ClientArea()->ControlAt(beneath), form.Find<TImage>("Image8"))
      << beneath.x() << "," << beneath.y();
  EXPECT_FALSE(form.HintTargetAt(on_bar).has_value());
}

}  // namespace
}  // namespace jtx
