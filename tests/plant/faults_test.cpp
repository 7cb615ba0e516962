/*
 * Checks what faults switched on in a PlantFaults do to the three plant rules: valve control,
 * temperature model and pump staging. The plant keeps a pointer to the fault set, so a switch
 * takes effect at the next rule run without attaching it again. Each plant test sets openings,
 * targets or offsets, switches faults, calls the rules by hand and reads the outcome back from the
 * plant's objects. No timer runs here, so a period is only a value that a controller has asked
 * for. The remaining tests use PlantFaults alone, for its ranges, its switching and its noise.
 */
#include "plant/faults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plant/exceptions.h"
#include "plant/plant.h"

namespace jtx {
namespace {

TEST(Faults, WhichExistAndTheirRanges) {
  for (const FaultInfo& info : kFaults) {
    EXPECT_EQ(FaultKindNamed(info.name), info.kind);
    for (std::size_t i = 0; i < 3; ++i) {
      // Indices count from 0: only pumps 2 and 3 (i = 1 and 2) can fail, and the converter fault
      // belongs to index 0 alone. The other kinds exist at all three indices.
      const bool exists = info.kind == FaultKind::kPumpFails        ? i > 0
                          : info.kind == FaultKind::kConverterFault ? i == 0
                                                                    : true;
      EXPECT_EQ(FaultExists(info.kind, i), exists) << info.name << " " << i;
    }
    // One past the last index is refused for every kind, so a caller may ask before it uses the
    // index.
    EXPECT_FALSE(FaultExists(info.kind, 3));
  }
  EXPECT_FALSE(FaultKindNamed("valve_sticky").has_value());

  // Magnitudes on both sides of the limits. A slow valve accepts 1 but not 0, 11 or the fraction
  // 2.5; a stuck valve accepts 0 and refuses 1. NaN needs its own row because every ordered
  // comparison with it is false, so a test written as "below the minimum or above the maximum"
  // would let it through.
  struct Case {
    FaultKind kind;
    double magnitude;
    bool fits;
  };
  const Case cases[] = {
      {FaultKind::kHeatLoad, -1, true},
      {FaultKind::kHeatLoad, 1.0001, false},
      {FaultKind::kSensorBias, 20, true},
      {FaultKind::kSensorBias, -20.5, false},
      {FaultKind::kSensorNoise, 0, true},
      {FaultKind::kSensorNoise, -0.1, false},
      {FaultKind::kValveSlow, 1, true},
      {FaultKind::kValveSlow, 2.5, false},
      {FaultKind::kValveSlow, 0, false},
      {FaultKind::kValveSlow, 11, false},
      {FaultKind::kValveStuck, 0, true},
      {FaultKind::kValveStuck, 1, false},
      {FaultKind::kHeatLoad, std::nan(""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MagnitudeFits(c.kind, c.magnitude), c.fits)
        << InfoOf(c.kind).name << " " << c.magnitude;
  }

  PlantFaults faults;
  // The braces hold kind, index, on or off, and magnitude; the second argument is the branch's
  // offset at that moment. A refused switch must leave nothing behind, which Any() confirms after
  // both refusals.
  EXPECT_FALSE(faults.Switch({FaultKind::kPumpFails, 0, true, 0}, 0)) << "pump 1 has no such fault";
  EXPECT_FALSE(faults.Switch({FaultKind::kHeatLoad, 1, true, 5}, 0)) << "out of range";
  EXPECT_FALSE(faults.Any());
  EXPECT_TRUE(faults.Switch({FaultKind::kHeatLoad, 1, true, -0.5}, 0));
  // Switching on a fault that is already active replaces its magnitude instead of adding a second
  // entry. That is why a single switch-off further down is enough to make Any() false again.
  EXPECT_TRUE(faults.Switch({FaultKind::kHeatLoad, 1, true, 0.25}, 0)) << "a new magnitude";
  EXPECT_EQ(faults.Magnitude(FaultKind::kHeatLoad, 1), 0.25);
  EXPECT_TRUE(faults.Any());
  EXPECT_TRUE(faults.Switch({FaultKind::kHeatLoad, 1, false, 0}, 0));
  EXPECT_FALSE(faults.Any());
}

// Members are constructed before the constructor's body runs, so the address given to SetFaults is
// that of a finished object. The fixed seed keeps runs repeatable.
class FaultyPlant : public testing::Test {
 protected:
  FaultyPlant() { plant.SetFaults(&faults); }
  // Passes on the branch's present offset, from which a frozen sensor takes its reading, so a test
  // must set the offset before it calls this. ASSERT_TRUE needs a function returning void, and on
  // failure it leaves this helper, not the calling test.
  void Switch(FaultKind kind, std::size_t index, double magnitude = 0) {
    ASSERT_TRUE(faults.Switch({kind, index, true, magnitude}, plant.offsets[index]));
  }

  PlainPlant plant;
  PlantFaults faults{7};
  const PlantObjects& objects = plant.Objects();
};

// A plant that carries no active fault runs as the perfect plant does.
TEST_F(FaultyPlant, WithNothingActiveEveryRuleRunsAsWithoutFaults) {
  PlainPlant perfect;
  const char* targets[] = {"25", "15", "20,5"};
  for (std::size_t i = 0; i < 3; ++i) {
    plant.targets[i].SetText(targets[i]);
    perfect.targets[i].SetText(targets[i]);
  }
  for (int run = 0; run < 500; ++run) {
    for (PlainPlant* p : {&plant, &perfect}) {
      for (int b = 0; b < 3; ++b) {
        // If a controller raises on its target text, the loop goes on, so the two plants are
        // compared in that state as well.
        try {
          RunValveController(p->Objects(), b);
        } catch (const EConvertError&) {
        }
      }
      if (run % 4 == 0) RunTemperatureModel(p->Objects());
      if (run % 2 == 0) RunPumpStaging(p->Objects());
    }
    // Compared exactly and after every run: a difference of one rounding would otherwise be
    // carried along and show up far from where it began.
    ASSERT_EQ(plant.offsets, perfect.offsets) << run;
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(plant.valves[i].Progress(), perfect.valves[i].Progress()) << run;
      ASSERT_EQ(plant.pumps[i].Progress(), perfect.pumps[i].Progress()) << run;
      ASSERT_EQ(plant.periods[i].Interval(), perfect.periods[i].Interval()) << run;
    }
    ASSERT_EQ(plant.flow.Text(), perfect.flow.Text());
  }
  // The reading is recorded even with no fault active. The model last ran at run 496, so the
  // controller's last reading, at run 499, was of the offset that still stands here.
  EXPECT_EQ(faults.seen[0], static_cast<double>(TemperatureOf(plant.offsets[0])));
}

// A cold snap of -0.05 °C a second takes 0.1 °C from every model run of 2 s, added to the model's
// own increment in extended and rounded once.
TEST_F(FaultyPlant, AHeatLoadAddsItsRateTimesTheModelsPeriod) {
  Switch(FaultKind::kHeatLoad, 0, -0.05);
  Switch(FaultKind::kHeatLoad, 2, 0.125);
  // An opening of 50 adds nothing by itself, so branches 0 and 1 show the load alone and the lack
  // of one. Branch 2 gets (62 - 50) / 100 = 0.12 from its valve and 0.125 * 2 = 0.25 from its
  // load: 0.3 becomes 0.67.
  plant.valves[0].SetProgress(50);
  plant.valves[1].SetProgress(50);
  plant.valves[2].SetProgress(62);
  plant.offsets = {0.3, 0.3, 0.3};
  RunTemperatureModel(objects);
  EXPECT_EQ(plant.offsets[0],
            static_cast<double>(static_cast<Extended>(0.3) + static_cast<Extended>(-0.05) * 2));
  EXPECT_EQ(plant.offsets[1], 0.3) << "no load, valve half open: no change";
  EXPECT_EQ(plant.offsets[2], static_cast<double>(static_cast<Extended>(0.3) + 0.12L + 0.25L));
  // The readout shows the whole part of the offset, without the base of 20: 0.67 gives 0.
  EXPECT_EQ(plant.readouts[2].Text(), "0");
}

// A valve stuck at 30 % takes 0.2 °C from its branch at every model run, whatever the controller
// asks; the controller runs and requests its periods as usual.
TEST_F(FaultyPlant, AStuckValveStaysWhileItsControllerRunsOn) {
  plant.valves[0].SetProgress(30);
  plant.targets[0].SetText("10");  // far below: it closes, and asks for its slow period
  Switch(FaultKind::kValveStuck, 0);
  for (int run = 0; run < 10; ++run) {
    const double before = plant.offsets[0];
    RunValveController(objects, 0);
    RunTemperatureModel(objects);
    EXPECT_EQ(plant.valves[0].Progress(), 30);
    // (30 - 50) / 100 = -0.2 a run. Ten runs only bring the branch from 20 to 18 °C, still above
    // the target of 10, so the controller wants to close throughout.
    EXPECT_EQ(plant.offsets[0], static_cast<double>(static_cast<Extended>(before) - 0.2L));
  }
  EXPECT_EQ(plant.periods[0].Interval(), 1500u) << "closing at 30: the slow period";
  ASSERT_TRUE(faults.Switch({FaultKind::kValveStuck, 0, false, 0}, 0));
  RunValveController(objects, 0);
  EXPECT_EQ(plant.valves[0].Progress(), 29) << "freed, it moves again from where it stood";
}

// A slow valve moves at most its magnitude in a run: the steps of 3, 2 and 1 become 2 at most,
// and the period follows the opening it reached.
TEST_F(FaultyPlant, ASlowValveMovesAtMostItsMagnitudeARun) {
  plant.targets[1].SetText("40");
  Switch(FaultKind::kValveSlow, 1, 2);
  std::vector<std::int32_t> openings;
  // The temperature model is not run, so the branch stays at 20 °C, below its target of 40, and
  // the valve opens in every run.
  for (int run = 0; run < 30; ++run) {
    RunValveController(objects, 1);
    openings.push_back(plant.valves[1].Progress());
  }
  for (std::size_t i = 0; i < openings.size(); ++i) {
    const std::int32_t before = i == 0 ? 0 : openings[i - 1];
    // The step depends on the opening before the move. With the limit of 2, the valve goes 0, 2, 4
    // and so on up to 42 in 21 runs; the 9 runs left add 1 each and end at 51.
    const std::int32_t unlimited = before < 30 ? 3 : before <= 40 ? 2 : 1;
    EXPECT_EQ(openings[i] - before, std::min(unlimited, 2)) << "run " << i;
  }
  EXPECT_EQ(openings.back(), 51);
  EXPECT_EQ(plant.periods[1].Interval(), 1800u);
}

// The controller compares the target with what its sensor says: the true temperature with a
// bias, with noise, or the reading frozen when the fault began.
TEST_F(FaultyPlant, TheControllerReadsWhatTheSensorSays) {
  plant.offsets[0] = 0.5;  // 20.5 °C, truncated 20: target 20 is met
  plant.targets[0].SetText("20");
  Switch(FaultKind::kSensorBias, 0, 2);  // reads 22.5: above the target, it closes
  plant.valves[0].SetProgress(60);
  RunValveController(objects, 0);
  EXPECT_EQ(plant.valves[0].Progress(), 58);
  EXPECT_EQ(faults.seen[0], 22.5);

  ASSERT_TRUE(faults.Switch({FaultKind::kSensorBias, 0, false, 0}, plant.offsets[0]));
  // The reading is fixed at the moment of switching, while the offset is still 0.5. Changing the
  // offset afterwards must not reach the controller: 20.5 truncates to 20, the target is met and
  // the valve holds.
  Switch(FaultKind::kSensorFrozen, 0);  // frozen at 20.5
  plant.offsets[0] = -5;                // truly 15 °C
  RunValveController(objects, 0);
  EXPECT_EQ(plant.valves[0].Progress(), 58) << "it still reads 20.5";
  EXPECT_EQ(faults.seen[0], 20.5);
  ASSERT_TRUE(faults.Switch({FaultKind::kSensorFrozen, 0, false, 0}, plant.offsets[0]));
  RunValveController(objects, 0);
  EXPECT_EQ(plant.valves[0].Progress(), 59) << "thawed, it reads 15";
  EXPECT_EQ(faults.seen[0], 15.0);
}

// The same seed gives the same noise run for run; another seed other noise; its spread is the
// standard deviation asked for.
TEST(Faults, NoiseIsSeededAndHasItsSpread) {
  auto draws = [](std::uint64_t seed) {
    PlantFaults faults(seed);
    EXPECT_TRUE(faults.Switch({FaultKind::kSensorNoise, 1, true, 0.5}, 0));
    std::vector<double> seen;
    for (int run = 0; run < 20000; ++run) {
      // An offset of 1.0 is a true temperature of 21, so subtracting 21 leaves the noise alone.
      seen.push_back(static_cast<double>(faults.SensedTemperature(1, 1.0)) - 21.0);
    }
    return seen;
  };
  // Each call builds its own PlantFaults, so the sequence starts again from the seed.
  const std::vector<double> a = draws(42);
  EXPECT_EQ(draws(42), a);
  EXPECT_NE(draws(43), a);
  double sum = 0, squares = 0;
  for (double d : a) {
    sum += d;
    squares += d * d;
  }
  const double mean = sum / static_cast<double>(a.size());
  const double deviation = std::sqrt(squares / static_cast<double>(a.size()) - mean * mean);
  // With 20000 draws of deviation 0.5 the mean itself scatters by about 0.5 / sqrt(20000) =
  // 0.0035, so 0.02 leaves ample room. As the seed is fixed, the outcome does not vary from run to
  // run.
  EXPECT_NEAR(mean, 0, 0.02);
  EXPECT_NEAR(deviation, 0.5, 0.02);
}

// One row: the sum of the valve openings, the faults, pump 1's speed before staging, then the
// expected speeds, stop marks and flow text. The rows fill it by position, so the field order
// matters.
struct PumpFaultCase {
  std::int32_t total;
  bool pump2_fails, pump3_fails, converter;
  std::int32_t pump1_before;
  std::array<std::int32_t, 3> pumps;
  std::array<bool, 3> stopped;
  const char* flow;
};

// FaultyPlant already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PumpFaults : public FaultyPlant, public testing::WithParamInterface<PumpFaultCase> {};

TEST_P(PumpFaults, ShowInThePumpsAndTheFlow) {
  const PumpFaultCase& c = GetParam();
  if (c.pump2_fails) Switch(FaultKind::kPumpFails, 1);
  if (c.pump3_fails) Switch(FaultKind::kPumpFails, 2);
  if (c.converter) Switch(FaultKind::kConverterFault, 0);
  plant.pumps[0].SetProgress(c.pump1_before);
  // Spreads the total over the valves, filling each to 100 before the next: 250 becomes 100, 100
  // and 50.
  plant.valves[0].SetProgress(std::min(c.total, 100));
  plant.valves[1].SetProgress(std::clamp(c.total - 100, 0, 100));
  plant.valves[2].SetProgress(std::clamp(c.total - 200, 0, 100));
  RunPumpStaging(objects);
  EXPECT_EQ(plant.valve_total, c.total);
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(plant.pumps[j].Progress(), c.pumps[j]) << "pump " << j + 1;
    EXPECT_EQ(plant.stopped[j].Visible(), c.stopped[j]) << "pump " << j + 1;
  }
  EXPECT_EQ(plant.flow.Text(), c.flow);
}

// In these rows the flow is the sum of the pump speeds divided by 3 and truncated: 50 / 3 gives
// 16, (80 + 0 + 100) / 3 gives 60. A failed pump stays at 0 and pump 1 does not make up for it.
// With the converter fault pump 1 keeps its earlier speed, 37 or 80, whatever the total asks. A
// stop mark is visible exactly where the speed is 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PumpFaults,
    testing::Values(
        PumpFaultCase{150, true, false, false, 0, {50, 0, 0}, {false, true, true}, "16"},
        PumpFaultCase{250, true, true, false, 0, {50, 0, 0}, {false, true, true}, "16"},
        PumpFaultCase{250, false, true, false, 0, {50, 100, 0}, {false, false, true}, "50"},
        PumpFaultCase{50, true, true, false, 0, {50, 0, 0}, {false, true, true}, "16"},
        PumpFaultCase{0, false, false, true, 37, {37, 0, 0}, {false, true, true}, "12"},
        PumpFaultCase{150, false, false, true, 0, {0, 100, 0}, {true, false, true}, "33"},
        PumpFaultCase{300, true, false, true, 80, {80, 0, 100}, {false, true, false}, "60"}));

}  // namespace
}  // namespace jtx
