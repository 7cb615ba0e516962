/*
 * Checks the valve controller, the temperature model and the pump staging by setting a plain
 * in-memory plant's values, calling one run and reading the values back. A controller run compares
 * target with temperature and moves a valve; the model turns valve openings into offsets and
 * readouts; staging turns the sum of the openings into pump loads, stopped pictures and a flow
 * text. No timer drives anything, so a test decides which run follows which. The later tests hold
 * a plant that shows its results at once against one that calculates first and shows afterwards,
 * and the two must agree.
 */
#include "plant/plant.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "plant/exceptions.h"

namespace jtx {
namespace {

// A period no rule requests: any request shows.
constexpr std::uint32_t kUnrequested = 1;

// The comma set here is the decimal separator for every test on this fixture, so "20,5" is a
// number and "20.5" is not, unless a test sets another one.
class PlantTest : public testing::Test {
 protected:
  PlantTest() { plant.format.SetSeparator(U','); }

  PlainPlant plant;
  // Has to stay below plant: members are initialised in the order they are declared, and this one
  // calls into plant.
  const PlantObjects& objects = plant.Objects();
};

// The step of one run by the opening before it, and the period asked for after it.
struct ControllerCase {
  std::int32_t before;
  bool target_above;  // else below
  std::int32_t after;
  bool slow;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it must stay in the
// namespace of ControllerCase.
void PrintTo(const ControllerCase& c, std::ostream* os) {
  *os << c.before << (c.target_above ? " opening" : " closing");
}

class ControllerTable : public PlantTest, public testing::WithParamInterface<ControllerCase> {};

TEST_P(ControllerTable, StepAndPeriod) {
  const ControllerCase& c = GetParam();
  for (int branch = 0; branch < 3; ++branch) {
    plant.valves[branch].SetProgress(c.before);
    plant.offsets[branch] = c.target_above ? -0.5 : 1.0;  // T is 19 or 21 against target 20
    // Put back before every run, because otherwise a period left by an earlier run could pass for
    // one this run asked for.
    plant.periods[branch].SetInterval(kUnrequested);
    RunValveController(objects, branch);
    EXPECT_EQ(plant.valves[branch].Progress(), c.after) << "branch " << branch + 1;
    // One row per branch, fast period first. Branches 2 and 3 share the slow period and differ
    // only in the fast one.
    const std::uint32_t fast_and_slow[3][2] = {{500, 1500}, {600, 1800}, {700, 1800}};
    EXPECT_EQ(plant.periods[branch].Interval(), fast_and_slow[branch][c.slow ? 1 : 0])
        << "branch " << branch + 1 << " from " << c.before;
  }
}

// The cases sit on both sides of each change of step: 3 below 30, 2 from 30 to 40, 1 from 41. The
// period goes by the opening before the step, so 49 to 50 is still fast and 50 to 51 is the first
// slow one.
INSTANTIATE_TEST_SUITE_P(
    Opening, ControllerTable,
    testing::Values(ControllerCase{0, true, 3, false}, ControllerCase{1, true, 4, false},
                    ControllerCase{27, true, 30, false}, ControllerCase{29, true, 32, false},
                    ControllerCase{30, true, 32, false}, ControllerCase{40, true, 42, false},
                    ControllerCase{41, true, 42, false}, ControllerCase{49, true, 50, false},
                    ControllerCase{50, true, 51, true}, ControllerCase{51, true, 52, true},
                    ControllerCase{99, true, 100, true},
                    ControllerCase{100, true, 100, true}));  // saturated: slow all the same

// The mirror image of opening: 3 above 70, 2 from 70 down to 60, 1 from 59 down. Again the opening
// before the step picks the period, so 51 to 50 is fast and 50 to 49 slow.
INSTANTIATE_TEST_SUITE_P(
    Closing, ControllerTable,
    testing::Values(ControllerCase{100, false, 97, false}, ControllerCase{71, false, 68, false},
                    ControllerCase{70, false, 68, false}, ControllerCase{60, false, 58, false},
                    ControllerCase{59, false, 58, false}, ControllerCase{51, false, 50, false},
                    ControllerCase{50, false, 49, true}, ControllerCase{49, false, 48, true},
                    ControllerCase{1, false, 0, true},
                    ControllerCase{0, false, 0, true}));  // saturated: slow all the same

// Feeds each run the opening the last one left, which the single-step table does not do. The model
// is not run, so the offset, and with it the direction, holds throughout.
TEST_F(PlantTest, OpeningAndClosingSequences) {
  std::vector<std::int32_t> opening, closing;
  plant.offsets[0] = -0.5;
  for (int i = 0; i < 20; ++i) {
    RunValveController(objects, 0);
    opening.push_back(plant.valves[0].Progress());
  }
  // Ten steps of 3 reach 30, six of 2 reach 42, and then come steps of 1. The step from 40 is
  // still 2, so 41 is passed over.
  EXPECT_EQ(opening, (std::vector<std::int32_t>{3,  6,  9,  12, 15, 18, 21, 24, 27, 30,
                                                32, 34, 36, 38, 40, 42, 43, 44, 45, 46}));

  plant.valves[0].SetProgress(100);
  plant.offsets[0] = 1.0;
  for (int i = 0; i < 17; ++i) {
    RunValveController(objects, 0);
    closing.push_back(plant.valves[0].Progress());
  }
  // Ten steps of 3 reach 70, six of 2 reach 58 (60 still takes a 2), then a step of 1 gives 57.
  EXPECT_EQ(closing, (std::vector<std::int32_t>{97, 94, 91, 88, 85, 82, 79, 76, 73, 70, 68, 66, 64,
                                                62, 60, 58, 57}));
}

TEST_F(PlantTest, EqualTargetChangesNothingAndRequestsNoPeriod) {
  struct Case {
    const char* target;
    double offset;
  };
  // The temperature is 20 plus the offset, cut to a whole number before it is compared: 20.99
  // counts as 20 and -5.5 as -5, so both equal their targets. Blanks around the number do not stop
  // it from being read.
  const Case cases[] = {{"20", 0}, {"20", 0.99}, {"-5", -25.5}, {"-5", -25}, {" 20 ", 0.5}};
  for (const Case& c : cases) {
    plant.targets[0].SetText(c.target);
    plant.offsets[0] = c.offset;
    plant.valves[0].SetProgress(40);
    plant.periods[0].SetInterval(kUnrequested);
    RunValveController(objects, 0);
    EXPECT_EQ(plant.valves[0].Progress(), 40) << c.target << " at offset " << c.offset;
    EXPECT_EQ(plant.periods[0].Interval(), kUnrequested) << c.target << " at offset " << c.offset;
  }
}

TEST_F(PlantTest, NegativeTargetTruncatesTowardZero) {
  plant.targets[0].SetText("-5");
  plant.valves[0].SetProgress(40);
  plant.offsets[0] = -24.5;  // -4.5 truncates to -4, above the target
  RunValveController(objects, 0);
  // A closing step below 60 is 1, so 40 becomes 39.
  EXPECT_EQ(plant.valves[0].Progress(), 39);
  plant.offsets[0] = -26;  // -6 is below
  RunValveController(objects, 0);
  // An opening step between 30 and 40 is 2, so 39 becomes 41 and not 40.
  EXPECT_EQ(plant.valves[0].Progress(), 41);
}

// The temperature is compared as a whole number, so it can't equal 20.5: the valve has no resting
// point and swings between 50 and 51 as the temperature passes from 20 to 21.
TEST_F(PlantTest, FractionalTargetAlwaysMoves) {
  plant.targets[1].SetText("20,5");
  plant.valves[1].SetProgress(50);
  plant.offsets[1] = 0.99;  // T 20: below 20.5
  RunValveController(objects, 1);
  EXPECT_EQ(plant.valves[1].Progress(), 51);
  plant.offsets[1] = 1.0;  // T 21: above
  RunValveController(objects, 1);
  EXPECT_EQ(plant.valves[1].Progress(), 50);
}

TEST_F(PlantTest, UnusableTargetFailsBeforeAnythingChanges) {
  // "20.5" belongs here only because the fixture's separator is the comma.
  for (const char* text : {"abc", "", "20.5"}) {
    plant.targets[2].SetText(text);
    plant.valves[2].SetProgress(33);
    // Temperature 17 is below the default target of 20, so this branch has a reason to move if a
    // bad text were passed over or replaced by a default.
    plant.offsets[2] = -3;
    plant.periods[2].SetInterval(kUnrequested);
    try {
      RunValveController(objects, 2);
      FAIL() << "no error for '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid floating point value");
    }
    EXPECT_EQ(plant.valves[2].Progress(), 33);
    EXPECT_EQ(plant.periods[2].Interval(), kUnrequested);
  }
}

// The controller reads the target as it is at each run: a text changed back and forth, and the
// separator changed under the same text, are never taken for the reading before.
TEST_F(PlantTest, EachRunReadsTheTargetAsItIsThen) {
  struct Run {
    const char* target;
    DecimalSeparator separator;
    // Also tells which runs must fail. No readable target here equals 20, so a good run leaves 50
    // for 51 or 49, and 50 itself can only mean that the text was refused.
    std::int32_t after;  // from 50 at temperature 20
  };
  // "20,5" comes back under both separators with other readings between, so a reading kept by text
  // alone, without its separator, would give a wrong row.
  const Run runs[] = {{"30", U',', 51},   {"10", U',', 49},   {"30", U',', 51},
                      {"30", U',', 51},   {"20,5", U',', 51}, {"20,5", U'.', 50},
                      {"20.5", U'.', 51}, {"20,5", U',', 51}, {"20,5", U'.', 50}};
  for (const Run& run : runs) {
    plant.targets[0].SetText(run.target);
    plant.format.SetSeparator(run.separator);
    plant.valves[0].SetProgress(50);
    try {
      RunValveController(objects, 0);
      EXPECT_EQ(plant.valves[0].Progress(), run.after) << run.target;
    } catch (const EConvertError& e) {
      // Reached only on an error, so a row that expects 51 or 49 fails here.
      EXPECT_EQ(run.after, 50) << run.target << ": " << e.Message();
      EXPECT_EQ(e.Message(),
                std::string("'") + run.target + "' is not a valid floating point value");
    }
  }
}

TEST_F(PlantTest, TemperatureModelFollowsEachValve) {
  RunTemperatureModel(objects);
  for (int b = 0; b < 3; ++b) {
    // A closed valve takes 0.5 off the offset in one run, starting from 0. The readout drops the
    // fraction, and -0.5 shows as "0" without a sign.
    EXPECT_EQ(plant.offsets[b], -0.5);
    EXPECT_EQ(plant.readouts[b].Text(), "0");
  }
  plant.valves[0].SetProgress(100);
  plant.valves[1].SetProgress(50);
  plant.valves[2].SetProgress(25);
  RunTemperatureModel(objects);
  // Opening 100 adds 0.5 (-0.5 to 0), opening 50 adds nothing, and opening 25 takes off 0.25 (-0.5
  // to -0.75). These values are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(plant.offsets[0], 0.0);
  EXPECT_EQ(plant.offsets[1], -0.5);
  EXPECT_EQ(plant.offsets[2], -0.75);

  // The readout is the truncated offset, not the temperature.
  const struct {
    double offset;
    const char* readout;
  } readouts[] = {{-0.5, "0"}, {-1.0, "-1"}, {0.99, "0"}, {1.17, "1"}, {-1.14, "-1"}};
  for (const auto& r : readouts) {
    plant.offsets[0] = r.offset - 0.5;  // one run at opening 100 adds 0.5
    plant.valves[0].SetProgress(100);
    RunTemperatureModel(objects);
    EXPECT_EQ(plant.readouts[0].Text(), r.readout) << r.offset;
  }
}

// One row of the staging. Pumps 2 and 3 run full or not at all and pump 1 takes the rest: 201 is 1
// + 100 + 100. The flow is a third of the total with the fraction dropped, so 200 gives "66".
struct PumpCase {
  std::int32_t total;
  std::int32_t pump1, pump2, pump3;
  bool stopped1, stopped2, stopped3;
  const char* flow;
};

void PrintTo(const PumpCase& c, std::ostream* os) {
  *os << "total " << c.total;
}

class PumpTable : public PlantTest, public testing::WithParamInterface<PumpCase> {};

TEST_P(PumpTable, StagesByTotal) {
  const PumpCase& c = GetParam();
  // Spread the total over the three valves in different ways: only the sum counts.
  const std::int32_t splits[][3] = {
      {std::min(c.total, 100), std::min(std::max(c.total - 100, 0), 100),
       std::max(c.total - 200, 0)},
      {std::max(c.total - 200, 0), std::min(std::max(c.total - 100, 0), 100),
       std::min(c.total, 100)}};
  // A total of 201 is split as 100, 100, 1 and then as 1, 100, 100. Every part stays within 0 to
  // 100, so the gauges clamp nothing and the sum is kept.
  for (const auto& split : splits) {
    for (int i = 0; i < 3; ++i) plant.valves[i].SetProgress(split[i]);
    RunPumpStaging(objects);
    EXPECT_EQ(plant.valve_total, c.total);
    EXPECT_EQ(plant.pumps[0].Progress(), c.pump1) << c.total;
    EXPECT_EQ(plant.pumps[1].Progress(), c.pump2) << c.total;
    EXPECT_EQ(plant.pumps[2].Progress(), c.pump3) << c.total;
    EXPECT_EQ(plant.stopped[0].Visible(), c.stopped1) << c.total;
    EXPECT_EQ(plant.stopped[1].Visible(), c.stopped2) << c.total;
    EXPECT_EQ(plant.stopped[2].Visible(), c.stopped3) << c.total;
    EXPECT_EQ(plant.flow.Text(), c.flow) << c.total;
  }
}

// Rows stand at both ends of each range: 1 to 100 runs one pump, 101 to 200 two, 201 to 300 three.
// Totals 2 and 3 show where the flow first reaches "1".
INSTANTIATE_TEST_SUITE_P(Rows, PumpTable,
                         testing::Values(PumpCase{0, 0, 0, 0, true, true, true, "0"},
                                         PumpCase{1, 1, 0, 0, false, true, true, "0"},
                                         PumpCase{2, 2, 0, 0, false, true, true, "0"},
                                         PumpCase{3, 3, 0, 0, false, true, true, "1"},
                                         PumpCase{100, 100, 0, 0, false, true, true, "33"},
                                         PumpCase{101, 1, 100, 0, false, false, true, "33"},
                                         PumpCase{200, 100, 100, 0, false, false, true, "66"},
                                         PumpCase{201, 1, 100, 100, false, false, false, "67"},
                                         PumpCase{300, 100, 100, 100, false, false, false, "100"}));

TEST_F(PlantTest, PumpStagingReplacesTypedFlowAndStartsFromBlank) {
  EXPECT_EQ(plant.flow.Text(), " ");
  RunPumpStaging(objects);
  EXPECT_EQ(plant.flow.Text(), "0");
  EXPECT_TRUE(plant.stopped[0].Visible());
  plant.flow.SetText("typed by the user");
  // The total is 0 as in the run before, so the flow must be written even when the total has not
  // changed.
  RunPumpStaging(objects);
  EXPECT_EQ(plant.flow.Text(), "0");
}

// What a look at the plant sees: the objects the model and the staging show their results on.
struct Shown {
  std::array<std::string, 3> readouts;
  std::array<std::int32_t, 3> pumps;
  std::array<bool, 3> stopped;
  std::string flow;
  bool operator==(const Shown&) const = default;
};

// Copies the texts out, so a snapshot keeps what was shown while the plant goes on changing.
Shown ShownBy(const PlainPlant& p) {
  return {{p.readouts[0].Text(), p.readouts[1].Text(), p.readouts[2].Text()},
          {p.pumps[0].Progress(), p.pumps[1].Progress(), p.pumps[2].Progress()},
          {p.stopped[0].Visible(), p.stopped[1].Visible(), p.stopped[2].Visible()},
          p.flow.Text()};
}

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "readouts '" << s.readouts[0] << "' '" << s.readouts[1] << "' '" << s.readouts[2]
      << "', pumps " << s.pumps[0] << " " << s.pumps[1] << " " << s.pumps[2] << ", flow '" << s.flow
      << "'";
}

// A branch driven from outside: its controller's runs leave the valve, its period and its target
// alone and raise nothing, whatever the target says; back with its controller, the branch goes on
// from the opening as it stands, a step at a time.
TEST_F(PlantTest, ABranchDrivenFromOutsideIsLeftAloneAndTakenBackWithoutABump) {
  OutsideControl outside;
  // The plant keeps the address, and the flags are read at each run: setting them after this call
  // is enough to take a branch or give it back.
  plant.SetOutside(&outside);
  plant.offsets[1] = -0.5;  // T 19 against target 20: its controller would open
  outside.external[1] = true;
  plant.periods[1].SetInterval(kUnrequested);
  // At temperature 19 the controller would open for "20", raise an error for "abc" and close for
  // "-5", so each text would betray a different leak.
  for (const char* target : {"20", "abc", "-5"}) {
    plant.targets[1].SetText(target);
    plant.valves[1].SetProgress(37);  // set from outside
    RunValveController(objects, 1);
    EXPECT_EQ(plant.valves[1].Progress(), 37) << target;
    EXPECT_EQ(plant.periods[1].Interval(), kUnrequested) << target;
  }
  RunValveController(objects, 0);  // the others as before
  // Branch 1 has offset 0, so its temperature equals its target and the valve rests at 0.
  EXPECT_EQ(plant.valves[0].Progress(), 0);
  // The loop left "-5" here, which would make the branch close instead of open.
  plant.targets[1].SetText("20");
  outside.external[1] = false;
  RunValveController(objects, 1);
  EXPECT_EQ(plant.valves[1].Progress(), 39) << "from 37 by its own step";
  EXPECT_EQ(plant.periods[1].Interval(), 600u);
}

// The same runs on a plant that shows its results at once and on one that leaves them for later.
class ResultsLater : public testing::Test {
 protected:
  void SetValves(std::int32_t a, std::int32_t b, std::int32_t c) {
    for (PlainPlant* p : {&now, &later}) {
      p->valves[0].SetProgress(a);
      p->valves[1].SetProgress(b);
      p->valves[2].SetProgress(c);
    }
  }
  // The later plant only calculates here; its readouts wait for Show. Staging splits its work in
  // the same way.
  void Model() {
    RunTemperatureModel(now.Objects());
    AdvanceTemperatures(later.Objects());
  }
  void Staging() {
    RunPumpStaging(now.Objects());
    TotalValves(later.Objects());
  }
  void Show() {
    ShowReadouts(later.Objects());
    ShowPumps(later.Objects());
  }

  PlainPlant now;
  PlainPlant later;
};

TEST_F(ResultsLater, ShowWhatTheLastRunsShowed) {
  const Shown initial = ShownBy(later);
  SetValves(100, 30, 0);
  Staging();
  EXPECT_EQ(ShownBy(later), initial);  // left for later
  // The total is taken at once, though nothing is shown yet. Showing works from this stored sum
  // and not from the valves.
  EXPECT_EQ(later.valve_total, 130);
  SetValves(100, 100, 70);  // the valves move after the staging ran: its total stands
  Model();
  Model();
  Show();
  EXPECT_EQ(ShownBy(later), ShownBy(now));
  // A third of the stored 130. The valves now add up to 270, which would give "90".
  EXPECT_EQ(later.flow.Text(), "43");
  // Two model runs at opening 100 bring the offset from 0 to 1.0.
  EXPECT_EQ(later.readouts[0].Text(), "1");

  // Shown again with no run between: nothing changes; then only the model runs.
  Show();
  EXPECT_EQ(ShownBy(later), ShownBy(now));
  SetValves(0, 0, 0);
  for (int i = 0; i < 5; ++i) Model();
  Show();
  EXPECT_EQ(ShownBy(later), ShownBy(now));
  // Five runs at opening 0 take 2.5 off 1.0, and -1.5 is cut to -1. The flow keeps its "43"
  // because the staging has not run again.
  EXPECT_EQ(later.readouts[0].Text(), "-1");
  EXPECT_EQ(later.flow.Text(), "43");
  EXPECT_EQ(later.valve_total, now.valve_total);
  EXPECT_EQ(later.offsets, now.offsets);
}

TEST_F(ResultsLater, AnOffsetWithoutAWholePartStopsTheModelWhereTheWholeRunStops) {
  SetValves(100, 100, 100);
  Model();
  // The other plant already shows "0" for its 0.5 offsets. Without this call the later one would
  // have nothing shown to keep when branch 2 fails below.
  ShowReadouts(later.Objects());
  // Branch 2 is given an offset beyond the readout's range; branch 1 goes on, branch 3 is not
  // reached, at every run.
  for (PlainPlant* p : {&now, &later}) p->offsets[1] = 0x1p63;
  // 2^63 is one more than the largest signed 64-bit number, and adding 0.5 to it rounds back to
  // the same double, so the second run fails as the first did.
  for (int run = 0; run < 2; ++run) {
    EXPECT_THROW(RunTemperatureModel(now.Objects()), EInvalidOp);
    EXPECT_THROW(AdvanceTemperatures(later.Objects()), EInvalidOp);
    EXPECT_EQ(later.offsets, now.offsets);
    // Still the 0.5 from the one good run, which shows that branch 3 was not reached.
    EXPECT_EQ(later.offsets[2], 0.5);
  }
  // Shows branch 1 before it fails at branch 2: its offset has gone from 0.5 to 1.5 and reads "1",
  // while branch 2 keeps the "0" shown earlier.
  EXPECT_THROW(ShowReadouts(later.Objects()), EInvalidOp);
  EXPECT_EQ(ShownBy(later), ShownBy(now));
  EXPECT_EQ(later.readouts[0].Text(), "1");
  EXPECT_EQ(later.readouts[1].Text(), "0");
}

TEST(PumpStaging, EveryTotalOfClampedOpeningsHasItsRow) {
  // Three openings of 0 to 100 each can only add up to 0 to 300, so this loop covers every total
  // the staging can meet.
  for (std::int32_t total = 0; total <= 300; ++total) {
    const auto staging = StagingOf(total);
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(staging.has_value()) << total;
    const std::int32_t running = staging->pumps[0] + staging->pumps[1] + staging->pumps[2];
    EXPECT_EQ(running, total) << "the pumps carry the whole demand";
    for (std::size_t pump = 0; pump < 3; ++pump) {
      EXPECT_EQ(staging->stopped[pump], staging->pumps[pump] == 0) << total;
    }
  }
  // Just outside the range there is no row, and the caller gets an empty optional rather than the
  // nearest staging.
  EXPECT_FALSE(StagingOf(-1).has_value());
  EXPECT_FALSE(StagingOf(301).has_value());
}

}  // namespace
}  // namespace jtx
