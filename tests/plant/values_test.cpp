#include "plant/values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jtx {
namespace {

TEST(Gauge, WritesAreClampedAndEqualWritesDoNothing) {
  Gauge gauge;
  int redraws = 0;
  const auto heard = gauge.Changes().Listen([&] { ++redraws; });

  struct Step {
    std::int32_t write;
    std::int32_t stored;
    int redraws;
  };
  const Step steps[] = {{-1, 0, 0},    {0, 0, 0},     {37, 37, 1},    {37, 37, 1},
                        {101, 100, 2}, {100, 100, 2}, {1000, 100, 2}, {-5, 0, 3}};
  for (const Step& s : steps) {
    gauge.SetProgress(s.write);
    EXPECT_EQ(gauge.Progress(), s.stored) << "after writing " << s.write;
    EXPECT_EQ(redraws, s.redraws) << "after writing " << s.write;
  }

  // A scale that leaves out the 0 it starts at: writing that 0 is clamped, not taken as equal.
  Gauge above_zero(10, 20);
  above_zero.SetProgress(0);
  EXPECT_EQ(above_zero.Progress(), 10);
}

TEST(Gauge, ListenersHearOnlyChangesOfTheShownPercentage) {
  Gauge gauge(0, 1000);
  int redraws = 0;
  const auto heard = gauge.Changes().Listen([&] { ++redraws; });
  gauge.SetProgress(5);  // 0.5 % is still shown as 0 %
  EXPECT_EQ(gauge.PercentDone(), 0);
  EXPECT_EQ(redraws, 0);
  gauge.SetProgress(15);
  EXPECT_EQ(gauge.PercentDone(), 1);
  EXPECT_EQ(redraws, 1);

  Gauge empty_scale(7, 7);
  EXPECT_EQ(empty_scale.PercentDone(), 0);
}

TEST(EqualWrites, ChangeNothingAndAreNotHeard) {
  TextValue text(" ");
  Visibility picture;
  Period period(500);
  int changes = 0;
  const auto a = text.Changes().Listen([&] { ++changes; });
  const auto b = picture.Changes().Listen([&] { ++changes; });
  const auto c = period.Changes().Listen([&] { ++changes; });
  text.SetText(" ");
  picture.SetVisible(true);
  period.SetInterval(500);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(text.Version(), 0u);

  text.SetText("0");
  text.SetText("0");
  picture.SetVisible(false);
  picture.SetVisible(false);
  period.SetInterval(1500);
  period.SetInterval(1500);
  EXPECT_EQ(text.Text(), "0");
  EXPECT_EQ(text.Version(), 1u);
  EXPECT_FALSE(picture.Visible());
  EXPECT_EQ(period.Interval(), 1500u);
  EXPECT_EQ(changes, 3);
}

// Whoever keeps what stood before a text changes (a recording) hears of the change before it is
// made, and of it alone: an equal text changes nothing.
TEST(TextValue, TellsOfAChangeBeforeItIsMade) {
  TextValue text("20");
  std::vector<std::string> heard;
  const auto coming = text.Coming().Listen([&] { heard.push_back("coming " + text.Text()); });
  const auto changed = text.Changes().Listen([&] { heard.push_back("changed " + text.Text()); });
  text.SetText("20");
  text.SetText("21");
  EXPECT_EQ(heard, (std::vector<std::string>{"coming 20", "changed 21"}));
}

// Several listeners (a screen, assistive technology, a recording) hear one value, each for as long
// as it keeps its subscription, in the order they came.
TEST(ChangeNotice, EveryListenerHearsUntilItLeaves) {
  TextValue text;
  std::vector<std::string> heard;
  auto first = text.Changes().Listen([&] { heard.push_back("first " + text.Text()); });
  auto second = text.Changes().Listen([&] { heard.push_back("second " + text.Text()); });
  text.SetText("a");
  second.Cancel();
  text.SetText("b");
  {
    const auto third = text.Changes().Listen([&] { heard.push_back("third " + text.Text()); });
    text.SetText("c");
  }
  ChangeNotice::Subscription moved = std::move(first);
  text.SetText("d");
  moved = ChangeNotice::Subscription();
  text.SetText("e");
  EXPECT_EQ(heard, (std::vector<std::string>{"first a", "second a", "first b", "first c", "third c",
                                             "first d"}));
}

// A listener may leave, or bring another, while it is told; one that is gone is not called after,
// and one that comes hears the next change.
TEST(ChangeNotice, ListenersComeAndGoDuringANotice) {
  Visibility picture;
  std::vector<int> calls;
  ChangeNotice::Subscription second;
  ChangeNotice::Subscription late;
  auto first = picture.Changes().Listen([&] {
    calls.push_back(1);
    second.Cancel();
    if (calls.size() == 1) late = picture.Changes().Listen([&] { calls.push_back(3); });
  });
  second = picture.Changes().Listen([&] { calls.push_back(2); });
  picture.SetVisible(false);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  picture.SetVisible(true);
  EXPECT_EQ(calls, (std::vector<int>{1, 1, 3}));
}

// Values and listeners may go in any order.
TEST(ChangeNotice, AValueAndItsListenersOutliveEachOther) {
  auto value = std::make_unique<Gauge>();
  int redraws = 0;
  ChangeNotice::Subscription kept = value->Changes().Listen([&] { ++redraws; });
  {
    const auto gone = value->Changes().Listen([&] { ++redraws; });
  }
  value->SetProgress(50);
  EXPECT_EQ(redraws, 1);
  value.reset();
  kept.Cancel();  // of a value no longer there: nothing to do

  // A listener that takes its value with it.
  auto owned = std::make_unique<TextValue>();
  const auto last = owned->Changes().Listen([&] { owned.reset(); });
  owned->SetText("x");
  EXPECT_EQ(owned, nullptr);
}

}  // namespace
}  // namespace jtx
