#include "trend_host/record_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "recorded_run.h"

namespace jtx {
namespace {

std::string Lesson(const std::string& name) {
  return std::string(JTX_LESSONS) + "/" + name;
}

// A lesson's stuck valve and its target change as the trend windows mark them: the fault as a
// band of its branch, named, ending where the fault ended; the events noted by the window's
// lesson runner at their branch; no seen temperature where no sensor fault makes it differ.
TEST(RecordMarks, AStuckValvesBandAndTheLessonsEvents) {
  auto recorder = testing::RecordRun({"--lesson", Lesson("zaseknuty-ventil.toml"), "--faults"});
  recorder->NoteMark(1000000, "zaseknutý ventil – začátek", 1);
  recorder->NoteMark(2000000, "čerpadlo 2 nenaběhne – začátek");
  const TrendMarks marks = MarksOfRecord(*recorder, 0, 3600000);
  ASSERT_EQ(marks.spans.size(), 1u);
  EXPECT_EQ(marks.spans[0].label, "zaseknutý ventil");
  EXPECT_EQ(marks.spans[0].branch, 1);
  EXPECT_EQ(marks.spans[0].kind, TrendSpanKind::kFault);
  EXPECT_EQ(marks.spans[0].from_ms, 1000000u);  // the first second that shows it
  EXPECT_EQ(marks.spans[0].to_ms, 2400000u);
  ASSERT_EQ(marks.instants.size(), 2u);
  EXPECT_EQ(marks.instants[0].branch, 1);
  EXPECT_EQ(marks.instants[1].branch, kWholePlant);
  for (const auto& seen : marks.seen) EXPECT_TRUE(seen.empty());
  // Outside the span asked for, nothing.
  EXPECT_TRUE(MarksOfRecord(*recorder, 0, 999000).spans.empty());
}

// A sensor fault still on: its band ends at the newest second recorded, not in the future; the
// controller's reading is drawn while it lasts, and only then.
TEST(RecordMarks, ASensorBiasStillOnEndsAtTheNewestSecond) {
  auto recorder = testing::RecordRun(
      {"--lesson", Lesson("ujizdejici-cidlo.toml"), "--faults", "--duration", "900"});
  const TrendMarks marks = MarksOfRecord(*recorder, 0, 900000);
  ASSERT_EQ(marks.spans.size(), 1u);
  EXPECT_EQ(marks.spans[0].label, "posun čidla 0,5 °C");
  EXPECT_EQ(marks.spans[0].branch, 2);
  EXPECT_EQ(marks.spans[0].to_ms, recorder->Span()->second);
  EXPECT_TRUE(marks.seen[0].empty());
  ASSERT_FALSE(marks.seen[2].empty());
  EXPECT_GE(marks.seen[2].front().t_ms, 600000u);
  for (const SeenTemperature& s : marks.seen[2]) EXPECT_TRUE(std::isfinite(s.celsius));
}

TEST(RecordMarks, LabelsInCzech) {
  EXPECT_EQ(FaultMarkLabel(FaultKind::kHeatLoad, 0, -0.05).toStdString(),
            "tepelná zátěž −0,05 °C/s");
  EXPECT_EQ(FaultMarkLabel(FaultKind::kValveSlow, 2, 3).toStdString(), "pomalý ventil 3 %");
  EXPECT_EQ(FaultMarkLabel(FaultKind::kPumpFails, 1, 0).toStdString(), "čerpadlo 2 nenaběhne");
  EXPECT_EQ(FaultMarkLabel(std::nullopt, 0, 0).toStdString(), "vnější řízení");
  // A switch names its fault's magnitude where it begins; its end names the fault only.
  const struct {
    FaultSwitch change;
    const char* label;
  } switches[] = {
      {{FaultKind::kSensorFrozen, 0, false, 0}, "zamrzlé čidlo – konec"},
      {{FaultKind::kSensorBias, 0, true, 2}, "posun čidla 2 °C – začátek"},
      {{FaultKind::kSensorBias, 0, false, 0}, "posun čidla – konec"},
      {{FaultKind::kHeatLoad, 1, false, -0.05}, "tepelná zátěž – konec"},
      {{FaultKind::kValveSlow, 2, true, 3}, "pomalý ventil 3 % – začátek"},
      {{FaultKind::kPumpFails, 2, false, 0}, "čerpadlo 3 nenaběhne – konec"},
  };
  for (const auto& s : switches) {
    EXPECT_EQ(FaultSwitchLabel(s.change).toStdString(), s.label);
  }
  EXPECT_EQ(TargetChangeLabel(1, "23").toStdString(), "žádaná větve 2: 23");
}

}  // namespace
}  // namespace jtx
