/*
 * Tests the hand-over between bus threads and the plant's thread, in both directions. Writes go in
 * through Submit, which blocks its caller until the plant's side calls Drain, the wait runs out or
 * Close ends it, and the outcome tells the caller which. Register images come out through Publish
 * and Get, where a reader must never see a mixture of two images. The sleeps only make the wanted
 * interleaving likely.
 */
#include "fieldbus/plant_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace jtx {
namespace {

using namespace std::chrono_literals;

BusWrite Tenths(int branch, std::int16_t tenths) {
  BusWrite write;
  write.target = {branch, TargetWrite::Kind::kTenths, tenths, 0};
  return write;
}

// Writes from several threads reach the plant's thread whole and in order, each submitter is
// released only once its writes are applied, and the plant's thread is woken once per batch.
TEST(WriteRelay, SubmittersWaitUntilApplied) {
  WriteRelay relay;
  std::atomic<int> wakes{0};
  relay.SetWake([&] { ++wakes; });
  std::vector<BusWrite> first = {Tenths(0, 215), Tenths(1, 200)};
  std::vector<BusWrite> second = {Tenths(2, -35)};
  auto a = std::async(std::launch::async, [&] { return relay.Submit(first, 10s); });
  while (wakes == 0) std::this_thread::yield();
  auto b = std::async(std::launch::async, [&] { return relay.Submit(second, 10s); });
  // Gives the second submitter time to queue. Had it not, Drain below would find one submission
  // instead of two.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(a.wait_for(0s), std::future_status::timeout) << "released before it was applied";
  EXPECT_EQ(wakes, 1) << "the second joined a relay already waking the plant";

  std::vector<BusWrite> applied;
  // Drain counts submissions, not writes: two calls carrying 2 + 1 writes return 2, while three
  // writes are applied.
  EXPECT_EQ(relay.Drain([&](const BusWrite& w, std::string_view) { applied.push_back(w); }), 2u);
  EXPECT_EQ(a.get(), WriteRelay::Outcome::kApplied);
  EXPECT_EQ(b.get(), WriteRelay::Outcome::kApplied);
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[0], first[0]);
  EXPECT_EQ(applied[1], first[1]);
  EXPECT_EQ(applied[2], second[0]);
  EXPECT_EQ(relay.Drain([](const BusWrite&, std::string_view) { FAIL() << "nothing waits"; }), 0u);
}

TEST(WriteRelay, AWriteNotTakenInTimeIsWithdrawn) {
  WriteRelay relay;
  std::vector<BusWrite> writes = {Tenths(0, 215)};
  // Nobody drains here, so Submit waits out its 20 ms. The caller has been told kBusy, so a later
  // Drain must not apply the write.
  EXPECT_EQ(relay.Submit(writes, 20ms), WriteRelay::Outcome::kBusy);
  EXPECT_EQ(relay.Drain([](const BusWrite&, std::string_view) {
    FAIL() << "a withdrawn write was applied";
  }),
            0u);
}

TEST(WriteRelay, CloseReleasesAndRefuses) {
  WriteRelay relay;
  std::vector<BusWrite> writes = {Tenths(0, 215)};
  auto waiting = std::async(std::launch::async, [&] { return relay.Submit(writes, 60s); });
  // Lets Submit start waiting first. If it came after Close instead, it would still return
  // kClosed, as the next call shows.
  std::this_thread::sleep_for(20ms);
  relay.Close();
  EXPECT_EQ(waiting.get(), WriteRelay::Outcome::kClosed);
  EXPECT_EQ(relay.Submit(writes, 60s), WriteRelay::Outcome::kClosed);
  EXPECT_EQ(relay.Drain([](const BusWrite&, std::string_view) { FAIL(); }), 0u);
}

TEST(RegisterSnapshot, ReadersSeeWholeImages) {
  RegisterSnapshot snapshot;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const RegisterImage image = snapshot.Get();
      for (std::uint16_t word : image.input) {
        // Each published image holds one value in all its input words, so a word unlike the first
        // comes from another image.
        if (word != image.input[0]) ++torn;
      }
    }
  });
  for (std::uint16_t v = 0; v < 20000; ++v) {
    RegisterImage image;
    image.input.fill(v);
    snapshot.Publish(image);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace jtx
