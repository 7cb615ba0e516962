// The recorder's memory, counted at the allocator: this program replaces operator new and delete
// to know how many bytes are live and how many allocations were made.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "history/recorder.h"
#include "history/run_recording.h"
#include "plant/exceptions.h"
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

}  // namespace
}  // namespace jtx
