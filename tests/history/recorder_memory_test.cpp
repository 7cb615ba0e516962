// The recorder's memory, counted at the allocator: this program replaces operator new and delete
// to know how many bytes are live and how many allocations were made.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "history/recorder.h"
#include "history/run_recording.h"
#include "plant/exceptions.h"
#include "plant/faults.h"
#include "plant/plant.h"
#include "support/virtual_plant.h"
#include "tasks/plant_tasks.h"
#include "tasks/virtual_clock.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> allocations{0};

// The size is kept in front of each block so that a delete knows what it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  live_bytes += size;
  ++allocations;
  return static_cast<char*>(block) + kHeader;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  live_bytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
// The standard library's temporary buffers (std::stable_sort) come from these.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}

namespace jtx {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::uint64_t kDay = 24 * 3600;

// 31 days of the plant, with a new target every hour and now and then one that is not a number:
// the recorder stays within its stated bound, which is under 4 MiB, and once it is full it takes
// no more. Then recording a second allocates nothing. The first day runs the five tasks on the
// virtual clock; the other thirty, for speed, run the same plant rules once a second (the
// temperature model every other second) without the clock's timers.
TEST(RecorderMemory, ThirtyDaysStayWithinTheBoundAndASecondAllocatesNothing) {
  testing::VirtualPlant run;
  VirtualClock& clock = run.clock;
  PlainPlant& plant = run.plant;
  const PlantObjects& objects = run.objects;
  // A number most hours, once a day a text that is not one (for the three hours it stays).
  const std::string numbers[] = {"24", "16", "19", "25", "15", "21.5"};
  const std::string bad = "abc";
  auto text = [&](std::uint64_t hour) -> const std::string& {
    return hour % 24 == 5 ? bad : numbers[hour % 6];
  };

  const std::size_t before = live_bytes;
  auto recorder = std::make_unique<PlantRecorder>();
  const std::size_t bound = recorder->MaxBytes();
  EXPECT_LT(bound, 4 * kMiB);
  RunRecording recording(*recorder, objects, [&clock] { return clock.Now(); });
  run.Timers().AddObserver(&recording);
  std::size_t most = 0;
  for (std::uint64_t hour = 0; hour < 24; ++hour) {
    recording.Before(hour * 3600 * 1000);
    plant.targets[hour % 3].SetText(text(hour));
    clock.RunUntil((hour + 1) * 3600 * 1000 - 1);
    most = std::max<std::size_t>(most, live_bytes - before);
  }
  run.Timers().RemoveObserver(&recording);
  const PlantTimers::Handlers rules = PlantTimers::Rules(objects);
  TTimer& sender = run.Timers()[0];
  for (std::uint64_t s = kDay; s < 31 * kDay; ++s) {
    if (s % 3600 == 0) plant.targets[s / 3600 % 3].SetText(text(s / 3600));
    for (std::size_t task : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
      try {
        rules[task](sender);
      } catch (const Exception& e) {
        recorder->RunFailed(task, e.Message());
      }
    }
    if (s % 2 == 0) rules[3](sender);
    recorder->RecordThrough(objects, s * 1000);
    if (s % 3600 == 0) most = std::max<std::size_t>(most, live_bytes - before);
  }
  const std::size_t held = live_bytes - before;
  EXPECT_LE(most, bound);
  EXPECT_LE(held, bound);
  EXPECT_EQ(recorder->FirstSecond(), recorder->NextSecond() - kDay);
  EXPECT_EQ(recorder->FirstMinute(), *recorder->NewestMinute() + 1 - 30 * 24 * 60);
  std::printf("recorder: %.2f MiB held after 31 days (bound %.2f MiB)\n",
              static_cast<double>(held) / kMiB, static_cast<double>(bound) / kMiB);

  const std::size_t made = allocations;
  std::uint64_t t = 31 * kDay * 1000;
  for (int s = 0; s < 20000; ++s) {
    plant.valves[s % 3].SetProgress(s % 101);
    plant.offsets[s % 3] = AddOffsetIncrement(plant.offsets[s % 3], s % 101);
    plant.targets[0].SetText(s % 2 ? "22" : "23");
    t += 1000;
    recorder->RecordThrough(objects, t);
  }
  // Texts changing every second come and go within the pool: still nothing allocated.
  EXPECT_EQ(allocations - made, 0u);
}

// A plant with faults switched all the time (magnitudes that change, pump faults, external
// valves) on a small record, run long enough for everything to wrap: it stays within its bound,
// and once it has seen its longest texts a second allocates nothing.
TEST(RecorderMemory, AFaultyPlantsRecordStaysWithinItsBound) {
  testing::VirtualPlant run;
  PlainPlant& plant = run.plant;
  const PlantObjects& objects = run.objects;
  PlantFaults faults(3);
  OutsideControl outside;
  plant.SetFaults(&faults);
  plant.SetOutside(&outside);

  RecorderLimits limits;
  limits.seconds = 3600;
  limits.minutes = 24 * 60;
  limits.minutes_per_block = 60;
  limits.target_texts = 64;
  limits.text_bytes = 4096;
  limits.odd_values = 1024;
  const std::size_t before = live_bytes;
  auto recorder = std::make_unique<PlantRecorder>(limits);
  const PlantTimers::Handlers rules = PlantTimers::Rules(objects);
  TTimer& sender = run.Timers()[0];
  // Every 37 s a fault switched, with a magnitude from a cycle long enough to come back.
  auto step = [&](std::uint64_t s) {
    if (s % 37 == 0) {
      const std::uint64_t k = s / 37;
      const std::size_t branch = k % 3;
      SwitchFault(objects, {FaultKind::kSensorNoise, branch, k % 2 == 0,
                            0.125 * static_cast<double>(k % 11)});
      SwitchFault(objects, {FaultKind::kHeatLoad, (branch + 1) % 3, k % 4 < 2,
                            -0.01 * static_cast<double>(k % 7)});
      SwitchFault(objects, {FaultKind::kPumpFails, 1 + k % 2, k % 5 < 2, 0});
      SwitchFault(objects, {FaultKind::kConverterFault, 0, k % 3 == 0, 0});
      outside.external[(branch + 2) % 3] = k % 6 == 0;
    }
    for (std::size_t task : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
      try {
        rules[task](sender);
      } catch (const Exception& e) {
        recorder->RunFailed(task, e.Message());
      }
    }
    if (s % 2 == 0) rules[3](sender);
    recorder->RecordThrough(objects, s * 1000);
  };
  std::size_t most = 0;
  std::uint64_t s = 0;
  for (; s < 3 * kDay; ++s) {
    step(s);
    if (s % 600 == 0) most = std::max<std::size_t>(most, live_bytes - before);
  }
  ASSERT_TRUE(recorder->CarriesFaults());
  const std::size_t bound = recorder->MaxBytes();
  EXPECT_LE(most, bound);
  EXPECT_LE(live_bytes - before, bound);
  EXPECT_LE(recorder->Bytes(), bound);
  EXPECT_FALSE(recorder->FaultSpans(0, s * 1000).empty());
  std::printf("faulty record: %.2f MiB held (bound %.2f MiB)\n",
              static_cast<double>(live_bytes - before) / kMiB, static_cast<double>(bound) / kMiB);

  const std::size_t made = allocations;
  for (const std::uint64_t end = s + 20000; s < end; ++s) step(s);
  EXPECT_EQ(allocations - made, 0u);
  EXPECT_LE(live_bytes - before, bound);
}

}  // namespace
}  // namespace jtx
