/*
 * Times single controller runs and a whole simulated day with Google Benchmark. The controller
 * benchmarks build one Fixture before their loop, so set-up is not timed and whatever a run
 * changes in the plant carries over into the next. SimulatedDay takes no Fixture and passes
 * options to RunSimulation instead.
 */
#include <benchmark/benchmark.h>

#include "plant/exceptions.h"
#include "plant/plant.h"
#include "sim/simulator.h"

namespace jtx {
namespace {

struct Fixture {
  Fixture() {
    plant.format.SetSeparator(U',');
    plant.targets[0].SetText("21,5");
    plant.offsets[0] = 0.25;
  }
  // Must stay declared before objects, whose initializer calls into it: members are initialized in
  // declaration order.
  PlainPlant plant;
  const PlantObjects& objects = plant.Objects();
};

void ValveController(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // Alternate above and below the target so that every run acts.
    f.plant.offsets[0] = f.plant.offsets[0] > 1 ? 0.25 : 1.75;
    RunValveController(f.objects, 0);
    benchmark::DoNotOptimize(f.plant.valves[0].Progress());
  }
}
BENCHMARK(ValveController);

void TemperatureModel(benchmark::State& state) {
  Fixture f;
  f.plant.valves[1].SetProgress(73);
  for (auto _ : state) {
    RunTemperatureModel(f.objects);
    benchmark::DoNotOptimize(f.plant.offsets[1]);
  }
}
BENCHMARK(TemperatureModel);

void PumpStaging(benchmark::State& state) {
  Fixture f;
  std::int32_t opening = 0;
  for (auto _ : state) {
    // Stays within 0..100 and, as 101 is prime, visits all 101 values before repeating: 37, 74,
    // 10, 47.
    opening = (opening + 37) % 101;
    f.plant.valves[2].SetProgress(opening);
    RunPumpStaging(f.objects);
    benchmark::DoNotOptimize(f.plant.flow.Text().data());
  }
}
BENCHMARK(PumpStaging);

// One day of plant time, every row formatted and thrown away.
void SimulatedDay(benchmark::State& state) {
  SimOptions options;
  options.duration_ms = 86'400'000;
  // Argument 0 keeps the default interval; 3'600'000 splits the day into 24.
  if (state.range(0) > 0) options.sample_ms = static_cast<std::uint64_t>(state.range(0));
  options.events.push_back({3'600'000, true, 0, "22", {}});

  std::size_t bytes = 0;
  for (auto _ : state) {
    RunSimulation(options, U'.', [&](std::string_view chunk) {
      bytes += chunk.size();
      return true;
    });
  }
  // The library expects the total over all iterations, so bytes is never reset.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(SimulatedDay)->Arg(0)->Arg(3'600'000)->Unit(benchmark::kMillisecond);

// A target that stays unusable: every run of its controller fails and is reported.
void FailingController(benchmark::State& state) {
  Fixture f;
  f.plant.targets[0].SetText("abc");
  for (auto _ : state) {
    // Caught inside the loop, so throwing and unwinding are timed on each iteration.
    try {
      RunValveController(f.objects, 0);
    } catch (const EConvertError& e) {
      benchmark::DoNotOptimize(e.Message().data());
    }
  }
}
BENCHMARK(FailingController);

}  // namespace
}  // namespace jtx
