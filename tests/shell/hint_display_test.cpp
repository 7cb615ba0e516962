/*
 * Drives a HintDisplay with fakes for the desktop, the timer and the hint box, so that its pauses
 * pass without real waiting. Move places the fake cursor and reports the move, and the display
 * answers by starting or stopping a wait on the clock. Advance moves the time and calls
 * WaitElapsed when a wait falls due, which is where a hint appears after its pause or is hidden
 * again. The tests read the outcome from the view, the clock and the display itself.
 */
#include "shell/hint_display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jtx {
namespace {

// Two hinted controls, one without a hint, and bare window around them.
class FakeWorld : public HintWorld {
 public:
  // The first rectangle that contains the point wins. A control with an empty hint is still
  // returned as a target, so the display has to look at the text itself; nullopt means bare
  // window.
  std::optional<HintTarget> TargetAt(QPoint p) const override {
    for (const HintTarget& t : targets) {
      if (t.global_bounds.contains(p)) return t;
    }
    return std::nullopt;
  }
  QPoint CursorPos() const override { return cursor; }
  bool ProgramActive() const override { return active; }

  std::vector<HintTarget> targets;
  QPoint cursor;
  bool active = true;
};

// A clock the test moves by hand.
class FakeClock : public HintClock {
 public:
  // There is one wait at a time: starting again overwrites the due time of the one before. The
  // list of waits keeps the lengths asked for, in order.
  void StartWait(int ms) override {
    running = true;
    due = now + ms;
    waits.push_back(ms);
  }
  void StopWait() override { running = false; }

  // Moves time on by `ms`, ending the wait when it falls due.
  void Advance(HintDisplay& display, int ms) {
    // WaitElapsed may start another wait that falls due within the same step, hence the loop. From
    // time 0 with a 500 ms wait pending, Advance(3000) shows the hint at 500, which starts a wait
    // of 2500, and hides it at 3000. Setting now to due makes the second wait count from 500, and
    // running is cleared before the call so that a wait started inside it survives.
    const long long end = now + ms;
    while (running && due <= end) {
      now = due;
      running = false;
      display.WaitElapsed();
    }
    now = end;
  }

  long long now = 0;
  long long due = 0;
  bool running = false;
  std::vector<int> waits;
};

class FakeView : public HintView {
 public:
  void ShowHint(const QString& t, QPoint p) override {
    text = t;
    at = p;
    visible = true;
    ++shows;
  }
  void HideHint() override { visible = false; }

  QString text;
  QPoint at;
  bool visible = false;
  int shows = 0;
};

// Stand-ins for controls: only their addresses count.
const int kGauge2 = 2;
const int kGauge3 = 3;
const int kLabel = 9;

class HintDisplayTest : public testing::Test {
 protected:
  HintDisplayTest() : display(world, clock, view) {
    world.targets = {
        {&kGauge2, QStringLiteral("regulační ventil topné větve"), QRect(408, 168, 25, 25)},
        {&kGauge3, QStringLiteral("regulační ventil topné větve 3"), QRect(528, 168, 25, 25)},
        {&kLabel, QString(), QRect(272, 256, 41, 13)},  // a control whose hint is empty
    };
  }

  void Move(QPoint p) {
    // The cursor is set before the move is reported, so that CursorPos agrees with the reported
    // point during MouseMoved.
    world.cursor = p;
    display.MouseMoved(p);
  }
  void Advance(int ms) { clock.Advance(display, ms); }
  void ShowOnGauge2() {
    Move(kOnGauge2);
    Advance(500);
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(view.visible);
  }

  static constexpr QPoint kOnGauge2{410, 170};
  // Still inside the first gauge, whose rectangle covers 408 to 432 across and 168 to 192 down.
  static constexpr QPoint kOnGauge2Elsewhere{430, 190};
  static constexpr QPoint kOnGauge3{530, 170};
  static constexpr QPoint kBare{10, 10};

  // The three fakes must stay above display: members are built in this order, and the constructor
  // of display takes all three.
  FakeWorld world;
  FakeClock clock;
  FakeView view;
  HintDisplay display;
};

TEST_F(HintDisplayTest, ShowsAfterThePointerHasRestedForThePause) {
  Move(kOnGauge2);
  EXPECT_EQ(display.HintControl(), &kGauge2);
  Advance(499);
  EXPECT_FALSE(view.visible);
  Advance(1);
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.text, QStringLiteral("regulační ventil topné větve"));
  EXPECT_EQ(view.at, kOnGauge2);
  EXPECT_TRUE(display.Active());
  EXPECT_EQ(display.CursorRect(), QRect(408, 168, 25, 25));
}

TEST_F(HintDisplayTest, HidesAfterTheHidePauseKeepingControlAndActiveFlag) {
  ShowOnGauge2();
  Advance(2499);
  EXPECT_TRUE(view.visible);
  Advance(1);
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(display.HintControl(), &kGauge2);
  EXPECT_TRUE(display.Active());

  // Moves inside the control change nothing; another control's hint follows at once.
  Move(kOnGauge2Elsewhere);
  Advance(3000);
  EXPECT_FALSE(view.visible);
  // The 3000 ms would be enough to show the hint again after 500 and hide it after 2500 more,
  // which visible alone would not reveal. The count of shows does.
  EXPECT_EQ(view.shows, 1);
  Move(kOnGauge3);
  EXPECT_TRUE(view.visible) << "no pause while the active flag is set";
  EXPECT_EQ(view.text, QStringLiteral("regulační ventil topné větve 3"));
  EXPECT_EQ(display.CursorRect(), QRect(528, 168, 25, 25));
}

TEST_F(HintDisplayTest, AShortPauseOtherThanZeroIsWaitedFor) {
  display.SetHintShortPause(100);
  ShowOnGauge2();
  Move(kOnGauge3);
  EXPECT_EQ(view.text, QStringLiteral("regulační ventil topné větve")) << "not yet replaced";
  Advance(100);
  EXPECT_EQ(view.text, QStringLiteral("regulační ventil topné větve 3"));
}

TEST_F(HintDisplayTest, CancellingClearsEverythingAndTheNextHintWaitsAgain) {
  ShowOnGauge2();
  display.Cancel();  // a key press, a click, a wheel turn, (de)activation
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(display.HintControl(), nullptr);
  EXPECT_FALSE(display.Active());
  // The wait stopped here is the one that would have hidden the hint.
  EXPECT_FALSE(clock.running);

  Move(kOnGauge3);
  Advance(499);
  EXPECT_FALSE(view.visible);
  Advance(1);
  EXPECT_TRUE(view.visible);
}

TEST_F(HintDisplayTest, CancellingWhileWaitingStopsTheWait) {
  Move(kOnGauge2);
  Advance(300);
  display.Cancel();
  Advance(1000);
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(view.shows, 0);
}

TEST_F(HintDisplayTest, APlaceWithoutHintCancels) {
  for (const QPoint away : {kBare, QPoint(280, 260)}) {  // bare window, control without hint
    SCOPED_TRACE(away.x());
    ShowOnGauge2();
    Move(away);
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(display.HintControl(), nullptr);
    EXPECT_FALSE(display.Active());
  }
}

TEST_F(HintDisplayTest, AnEmptyHintShowsNothing) {
  Move(QPoint(280, 260));  // a control whose hint text is empty
  Advance(1000);
  EXPECT_EQ(view.shows, 0);
  EXPECT_EQ(display.HintControl(), nullptr);
}

TEST_F(HintDisplayTest, NoHintWhileAnotherProgramIsActive) {
  world.active = false;
  Move(kOnGauge2);
  Advance(500);
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(display.HintControl(), nullptr);
  EXPECT_FALSE(display.Active());
}

TEST_F(HintDisplayTest, ThePointerMustStillBeOnTheControlWhenThePauseEnds) {
  Move(kOnGauge2);
  // MouseMoved is not called, so the display can learn of this only by asking for the cursor when
  // the wait ends.
  world.cursor = kBare;  // left without a move reaching the program
  Advance(500);
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(display.HintControl(), nullptr);
}

TEST_F(HintDisplayTest, WhileWaitingEachMoveRestartsThePauseUnlessTheRectangleIsTheControls) {
  // No hint shown yet: the cursor rectangle is not the control's, so every move restarts.
  Move(kOnGauge2);
  // The first move sets the due time to 500 and the second, at 300, to 800. So nothing is visible
  // at 600, and the hint appears at 800.
  Advance(300);
  Move(kOnGauge2Elsewhere);
  Advance(300);
  EXPECT_FALSE(view.visible) << "the pause ran from the first move";
  Advance(200);
  EXPECT_TRUE(view.visible);

  // After its hint was shown the rectangle is the control's: moves inside it keep the wait.
  display.Cancel();
  Move(kOnGauge2);
  // The rectangle outlives Cancel. The move after 300 ms therefore leaves the wait alone, and the
  // hint appears 500 ms after the first move instead of 800.
  Advance(300);
  Move(kOnGauge2Elsewhere);
  Advance(200);
  EXPECT_TRUE(view.visible) << "the move inside the rectangle restarted the pause";
}

TEST_F(HintDisplayTest, SwitchingHintsOffHidesAndKeepsThemOff) {
  ShowOnGauge2();
  display.SetShowHint(false);
  EXPECT_FALSE(view.visible);
  Move(kOnGauge3);
  Advance(1000);
  EXPECT_FALSE(view.visible);
  display.SetShowHint(true);
  Move(kOnGauge2);
  Advance(500);
  EXPECT_TRUE(view.visible);
}

TEST_F(HintDisplayTest, PausesAreTheApplicationDefaults) {
  EXPECT_EQ(display.HintPause(), 500);
  EXPECT_EQ(display.HintShortPause(), 0);
  EXPECT_EQ(display.HintHidePause(), 2500);
  ShowOnGauge2();
  // The second wait, the one for hiding, begins as soon as the hint is shown, within the same
  // Advance(500).
  EXPECT_EQ(clock.waits, (std::vector<int>{500, 2500}));
}

}  // namespace
}  // namespace jtx
