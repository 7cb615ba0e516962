#include "fieldbus_qt/window_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "screen/mask_edit.h"
#include "screen/top.h"
#include "shell/qt_timers.h"
#include "support/event_loop.h"
#include "support/modbus_client.h"
#include "support/recording_errors.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

using testing::Frame;
using testing::RegistersOf;

class WindowBusTest : public ::testing::Test {
 protected:
  WindowBusTest() { format_.SetSeparator(U','); }

  TForm1& Make(SystemTimerService& timers) {
    form_ = std::make_unique<TForm1>(timers, errors_, format_, 96);
    std::string error;
    auto bus = PlantBus::Listen({"127.0.0.1", 0}, error);
    EXPECT_NE(bus, nullptr) << error;
    port_ = bus->Port();
    WindowBus::Serve(*form_, std::move(bus));
    return *form_;
  }
  TMaskEdit& Target(int i) {
    return *form_->Find<TMaskEdit>(std::array{"MaskEdit1", "MaskEdit2", "MaskEdit3"}[i]);
  }
  std::optional<std::vector<std::uint16_t>> Read(int function, int address, int count) {
    testing::ModbusClient client(port_);
    return RegistersOf(client.Ask(Frame({function, 0, address, 0, count})));
  }
  // A write answered while the event loop runs, as the window's loop would.
  std::optional<testing::Bytes> Write(const testing::Bytes& request) {
    auto answer = std::async(std::launch::async, [this, request] {
      testing::ModbusClient client(port_);
      return client.Ask(request);
    });
    testing::RunUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000);
    return answer.get();
  }

  VirtualClock clock_;
  testing::RecordingErrors errors_;
  FormatSettings format_;
  std::unique_ptr<TForm1> form_;
  std::uint16_t port_ = 0;
};

TEST_F(WindowBusTest, ReadsFollowEveryRun) {
  Make(clock_);
  EXPECT_EQ(Read(4, 0, 14),
            (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 500, 600, 700, 20, 20, 20}));
  clock_.RunUntil(2000);  // the temperature model: every branch 19.5
  EXPECT_EQ(Read(4, 11, 3), (std::vector<std::uint16_t>{19, 19, 19}));
  clock_.RunUntil(2500);  // the controllers open by 3 a run: Timer1 has run twice since
  EXPECT_EQ(Read(4, 0, 3), (std::vector<std::uint16_t>{6, 3, 3}));
  clock_.RunUntil(3000);  // the staging, before Timer1 and Timer2 of the same moment: 15 in all
  EXPECT_EQ(Read(4, 0, 8), (std::vector<std::uint16_t>{9, 6, 6, 15, 0, 0, 5, 15}));
}

TEST_F(WindowBusTest, AWrittenTargetIsTheEditsTextAndMovesTheValve) {
  TForm1& form = Make(clock_);
  const testing::Bytes tenths = Frame({6, 0, 0, 0, 215});
  EXPECT_EQ(Write(tenths), tenths);
  EXPECT_EQ(Target(0).text(), QString("21,5"));
  EXPECT_EQ(Target(0).Value().Text(), "21,5");
  clock_.RunUntil(500);
  EXPECT_EQ(form.Plant().valves[0]->Progress(), 3) << "the next run read the written target";
  EXPECT_EQ(form.Plant().valves[1]->Progress(), 0);

  // 22.25 and -3.5 as floats to targets 2 and 3.
  const testing::Bytes floats = Frame({16, 0, 12, 0, 4, 8, 0x41, 0xB2, 0, 0, 0xC0, 0x60, 0, 0});
  ASSERT_TRUE(Write(floats).has_value());
  EXPECT_EQ(Target(1).text(), QString("22,25"));
  EXPECT_EQ(Target(2).text(), QString("-3,5"));
  EXPECT_EQ(Read(3, 0, 3), (std::vector<std::uint16_t>{215, 222, 0xFFDD}))
      << "a read after the reply sees the write";
  EXPECT_TRUE(errors_.Reports().empty());
}

TEST_F(WindowBusTest, TypingShowsAtOnceAndAFailedRunUntilAGoodOne) {
  Make(clock_);
  Target(0).setText("abc");
  EXPECT_EQ(Read(3, 0, 1), std::vector<std::uint16_t>{0x8000}) << "published as typed";
  clock_.RunUntil(500);
  ASSERT_EQ(errors_.Reports().size(), 1u);
  testing::ModbusClient client(port_);
  const testing::Bytes bits = Frame({2, 0, 0, 0, 6});
  EXPECT_EQ(client.Ask(bits), (testing::Bytes{1, 2, 0, 0, 0, 4, 1, 2, 1, 0x08}))
      << "pumps stopped, controller 1 failed";
  Target(0).setText("20");
  clock_.RunUntil(1000);
  EXPECT_EQ(client.Ask(bits), (testing::Bytes{1, 2, 0, 0, 0, 4, 1, 2, 1, 0x00}));
}

// Eight clients writing as fast as they can must not starve the tasks, whose ticks come only when
// the loop has nothing else to do.
TEST_F(WindowBusTest, AFloodOfWritesLeavesTheTasksTheirTicks) {
  QtTimerService timers;
  timers.SetDelivering(true);
  Make(timers);
  Target(2).setText("abc");  // every run of Timer3 fails: a count of its runs
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      testing::ModbusClient client(port_);
      for (int i = 0; !stop; ++i) {
        if (client.Ask(Frame({6, 0, 0, 0, 200 + (i + w) % 10}))) ++answered;
      }
    });
  }
  testing::RunFor(3000);
  stop = true;
  testing::RunUntil([&] { return false; }, 300);  // the writers' last requests are answered
  for (auto& t : writers) t.join();
  EXPECT_GE(errors_.Reports().size(), 2u) << "Timer3 (700 ms) ran in 3 s of writes";
  EXPECT_GT(answered, 8);
  form_.reset();  // its timers before their service
}

}  // namespace
}  // namespace jtx
