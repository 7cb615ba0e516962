/*
 * Checks that Gauge, TextValue and Visibility keep what is written to them and call their viewer
 * only when a write changes what is shown. Each test sets a viewer that counts its calls, then
 * compares the count after writes that differ and writes that don't.
 */
#include "plant/controls.h"

#include <gtest/gtest.h>

namespace jtx {
namespace {

TEST(Gauge, WritesAreClampedAndEqualWritesDoNothing) {
  Gauge gauge;
  int redraws = 0;
  gauge.SetViewer([&] { ++redraws; });

  struct Step {
    std::int32_t write;
    std::int32_t stored;
    int redraws;
  };
  const Step steps[] = {{-1, 0, 0},    {0, 0, 0},     {37, 37, 1},    {37, 37, 1},
                        {101, 100, 2}, {100, 100, 2}, {1000, 100, 2}, {-5, 0, 3}};
  // The count runs on from row to row, so their order matters: 1000 is clamped to the 100 already
  // stored and leaves it at 2.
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

TEST(Gauge, ViewerHearsOnlyChangesOfTheShownPercentage) {
  Gauge gauge(0, 1000);
  int redraws = 0;
  gauge.SetViewer([&] { ++redraws; });
  gauge.SetProgress(5);  // 0.5 % is still shown as 0 %
  EXPECT_EQ(gauge.PercentDone(), 0);
  EXPECT_EQ(redraws, 0);
  // 15 of 1000 is 1.5 %, shown as 1: the fraction is dropped.
  gauge.SetProgress(15);
  EXPECT_EQ(gauge.PercentDone(), 1);
  EXPECT_EQ(redraws, 1);

  // A scale of zero length has no span to divide by and reads 0 %.
  Gauge empty_scale(7, 7);
  EXPECT_EQ(empty_scale.PercentDone(), 0);
}

TEST(TextValue, EqualTextChangesNothing) {
  TextValue text(" ");
  int changes = 0;
  text.SetViewer([&] { ++changes; });
  text.SetText(" ");
  EXPECT_EQ(changes, 0);
  text.SetText("0");
  text.SetText("0");
  EXPECT_EQ(text.Text(), "0");
  EXPECT_EQ(changes, 1);
}

TEST(Visibility, EqualValueChangesNothing) {
  Visibility picture;
  int changes = 0;
  picture.SetViewer([&] { ++changes; });
  picture.SetVisible(true);
  EXPECT_EQ(changes, 0);
  picture.SetVisible(false);
  picture.SetVisible(false);
  EXPECT_FALSE(picture.Visible());
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace jtx
