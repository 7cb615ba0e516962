/*
 * Checks that a plant's state reaches a row, and a row reaches the output text, with no column
 * swapped or lost. A fixture fills a plant with known values and binds it to fixed periods; RowOf
 * reads it through those bindings, and RowWriter turns the row into text handed to a callback in
 * chunks. The row's texts are views, so the fixture has to outlive each row taken from it.
 */
#include "history/row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/row_writer.h"

namespace jtx {
namespace {

class FixedPeriod : public PeriodControl {
 public:
  explicit FixedPeriod(std::uint32_t ms) : ms_(ms) {}
  std::uint32_t Interval() const override { return ms_; }
  void SetInterval(std::uint32_t ms) override { ms_ = ms; }

 private:
  std::uint32_t ms_;
};

// A plant whose every value differs from every other, so that a column read from the wrong
// object shows.
struct DistinctPlant {
  DistinctPlant() {
    for (int i = 0; i < 3; ++i) {
      plant.targets[i].SetText("t" + std::to_string(i + 1));
      plant.valves[i].SetProgress(11 + i);
      // Quarters are exact in binary, so the offsets can be compared with == and print as short
      // decimals such as 1.25.
      plant.offsets[i] = 0.25 + i;
      plant.readouts[i].SetText("r" + std::to_string(i + 1));
      plant.pumps[i].SetProgress(21 + i);
    }
    plant.stopped[1].SetVisible(false);
    plant.flow.SetText("f");
    // The bindings point into this object's own members, so a copy of the fixture would still
    // refer to the original.
    objects = plant.Bind({&periods[0], &periods[1], &periods[2]});
  }
  PlainPlant plant;
  FixedPeriod periods[3] = {FixedPeriod(501), FixedPeriod(602), FixedPeriod(703)};
  PlantObjects objects;
};

TEST(PlantRow, TakesEachColumnFromItsObject) {
  const DistinctPlant p;
  const PlantRow row = RowOf(p.objects, 1234, "Timer4", "bad.");
  EXPECT_EQ(row.t_ms, 1234u);
  EXPECT_EQ(row.task, "Timer4");
  EXPECT_EQ(row.openings, (std::array<std::int32_t, 3>{11, 12, 13}));
  EXPECT_EQ(row.offsets, (std::array<double, 3>{0.25, 1.25, 2.25}));
  EXPECT_EQ(row.readouts, (std::array<std::string_view, 3>{"r1", "r2", "r3"}));
  EXPECT_EQ(row.intervals, (std::array<std::uint32_t, 3>{501, 602, 703}));
  EXPECT_EQ(row.pumps, (std::array<std::int32_t, 3>{21, 22, 23}));
  EXPECT_EQ(row.stopped, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(row.flow, "f");
  EXPECT_EQ(row.report, "bad.");
  EXPECT_EQ(row.targets, (std::array<std::string_view, 3>{"t1", "t2", "t3"}));
}

TEST(RowWriter, WritesEveryColumnInOrder) {
  const DistinctPlant p;
  std::string out;
  RowWriter csv(OutputFormat::kCsv, true, [&](std::string_view chunk) {
    out += chunk;
    return true;
  });
  csv.Header();
  csv.Row(RowOf(p.objects, 7, "sample", ""));
  ASSERT_TRUE(csv.Flush());
  // The empty report shows as two commas in a row between f and t1, and the stopped flags are
  // written as 1 and 0.
  EXPECT_EQ(out,
            "t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,"
            "readout3,interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,"
            "flow,report,target1,target2,target3\n"
            "7,sample,11,12,13,0.25,1.25,2.25,r1,r2,r3,501,602,703,21,22,23,1,0,1,f,,t1,t2,t3\n");
}

TEST(RowWriter, AFailedChunkFailsTheWholeOutput) {
  const DistinctPlant p;
  int chunks = 0;
  // Only the second chunk is refused. The later ones succeed, so Flush can return false only if
  // the writer remembers the earlier failure.
  RowWriter writer(OutputFormat::kJsonl, false, [&](std::string_view) { return ++chunks != 2; });
  // Enough rows for several chunks.
  for (int i = 0; i < 5000; ++i) writer.Row(RowOf(p.objects, i, "Timer1", ""));
  EXPECT_FALSE(writer.Flush());
  EXPECT_GT(chunks, 2) << "later chunks are still handed on";
}

}  // namespace
}  // namespace jtx
