#include "fieldbus/plant_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/modbus_client.h"

namespace jtx {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Frame;
using testing::ModbusClient;

// A plant served on loopback with an instructor and outside control, its plant's thread the
// test's: a client's request is answered once this applies it.
class BusTest : public ::testing::Test {
 protected:
  BusTest() {
    plant.SetFaults(&faults);
    plant.SetOutside(&outside);
    std::string error;
    bus = PlantBus::Listen(BusAddress{"127.0.0.1", 0}, error);
    EXPECT_NE(bus, nullptr) << error;
    bus->SetWriteListeners(nullptr, [this](const BusWrite& write, std::string_view peer, bool) {
      told.push_back(std::to_string(static_cast<int>(write.kind)) + " " + std::string(peer));
    });
    bus->Start(
        plant.Objects(), [] {}, options,
        BusPlant{{&plant.targets[0], &plant.targets[1], &plant.targets[2]}, &faults, &outside},
        [this] { return now; });
    client = std::make_unique<ModbusClient>(bus->Port());
  }
  ~BusTest() override { bus->Stop(); }

  // Asks, applying on this thread what comes meanwhile.
  std::optional<Bytes> Ask(const Bytes& request) {
    auto answer = std::async(std::launch::async, [&] { return client->Ask(request); });
    while (answer.wait_for(1ms) != std::future_status::ready) {
      bus->ApplyWrites({&plant.targets[0], &plant.targets[1], &plant.targets[2]});
    }
    return answer.get();
  }

  BusOptions options{true, true};
  PlainPlant plant;
  PlantFaults faults;
  OutsideControl outside;
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<PlantBus> bus;
  std::unique_ptr<ModbusClient> client;
  std::vector<std::string> told;
};

TEST_F(BusTest, AnInstructorSwitchesFaultsAndSetsTheirMagnitudes) {
  // Heat load of branch 2: its magnitude -0.05 °C/s, then on.
  ASSERT_EQ(Ask(Frame({6, 0, 21, 0xFF, 0xCE})), Frame({6, 0, 21, 0xFF, 0xCE}));
  EXPECT_EQ(faults.Magnitude(FaultKind::kHeatLoad, 1), -0.05);
  EXPECT_FALSE(faults.Active(FaultKind::kHeatLoad, 1)) << "a magnitude alone switches nothing";
  ASSERT_EQ(Ask(Frame({5, 0, 1, 0xFF, 0})), Frame({5, 0, 1, 0xFF, 0}));
  EXPECT_TRUE(faults.Active(FaultKind::kHeatLoad, 1));
  // A stuck valve on branch 1 and pump 3 failing, in one request; read back as coils.
  ASSERT_TRUE(Ask(Frame({5, 0, 12, 0xFF, 0})));
  ASSERT_TRUE(Ask(Frame({15, 0, 19, 0, 2, 1, 0b10})));
  EXPECT_TRUE(faults.Active(FaultKind::kValveStuck, 0));
  EXPECT_TRUE(faults.Active(FaultKind::kPumpFails, 2));
  EXPECT_FALSE(faults.Active(FaultKind::kPumpFails, 1));
  // Read: coils 0..15 in two bytes, low bits first; 19..21 in one.
  EXPECT_EQ(Ask(Frame({1, 0, 0, 0, 16})), (Bytes{0x01, 0x02, 0, 0, 0, 5, 1, 1, 2, 0b10, 0b10000}));
  EXPECT_EQ(Ask(Frame({1, 0, 19, 0, 3})), (Bytes{0x01, 0x02, 0, 0, 0, 4, 1, 1, 1, 0b010}));
  EXPECT_EQ(told.size(), 5u);
  EXPECT_TRUE(told.front().find(" 127.0.0.1:") != std::string::npos) << told.front();
  // Off keeps the magnitude for the next time.
  ASSERT_TRUE(Ask(Frame({5, 0, 1, 0, 0})));
  EXPECT_FALSE(faults.Active(FaultKind::kHeatLoad, 1));
  EXPECT_EQ(faults.Magnitude(FaultKind::kHeatLoad, 1), -0.05);
}

// A valve driven from outside takes the openings written; without a write for the watchdog's
// time it goes back to its own controller, left where it was.
TEST_F(BusTest, AValveDrivenFromOutsideGoesBackWhenItsClientIsGone) {
  ASSERT_EQ(Ask(Frame({6, 0, 42, 0, 60})), testing::ExceptionAnswer(6, 3))
      << "not while its own controller drives it";
  ASSERT_TRUE(Ask(Frame({5, 0, 32, 0xFF, 0})));
  EXPECT_TRUE(outside.external[2]);
  ASSERT_EQ(Ask(Frame({6, 0, 42, 0, 60})), Frame({6, 0, 42, 0, 60}));
  EXPECT_EQ(plant.valves[2].Progress(), 60);
  EXPECT_EQ(testing::RegistersOf(Ask(Frame({3, 0, 40, 0, 3}))),
            (std::vector<std::uint16_t>{0, 0, 60}));
  now += PlantBus::kOutsideWatchdog;
  bus->BeforeRun(0);
  EXPECT_TRUE(outside.external[2]) << "not before its time is over";
  ASSERT_TRUE(Ask(Frame({6, 0, 42, 0, 61})));  // a write keeps it
  now += PlantBus::kOutsideWatchdog + 1ms;
  bus->BeforeRun(0);
  EXPECT_FALSE(outside.external[2]) << "given back";
  EXPECT_EQ(plant.valves[2].Progress(), 61) << "where it was";
  EXPECT_EQ(told.back(), std::to_string(static_cast<int>(BusWrite::Kind::kOutside)) + " watchdog");
  EXPECT_EQ(Ask(Frame({1, 0, 30, 0, 3})), (Bytes{0x01, 0x02, 0, 0, 0, 4, 1, 1, 1, 0}));
}

// Without an instructor and outside control the bus answers as the plant's own map does, even
// when the program holds them.
TEST(PlainBus, TheAddressesAreNotThere) {
  PlainPlant plant;
  PlantFaults faults;
  OutsideControl outside;
  plant.SetFaults(&faults);
  std::string error;
  auto bus = PlantBus::Listen(BusAddress{"127.0.0.1", 0}, error);
  ASSERT_NE(bus, nullptr) << error;
  bus->Start(
      plant.Objects(), [] {}, BusOptions{},
      BusPlant{{&plant.targets[0], &plant.targets[1], &plant.targets[2]}, &faults, &outside});
  ModbusClient client(bus->Port());
  EXPECT_EQ(client.Ask(Frame({1, 0, 0, 0, 1})), testing::ExceptionAnswer(1, 1));
  EXPECT_EQ(client.Ask(Frame({5, 0, 12, 0xFF, 0})), testing::ExceptionAnswer(5, 1));
  EXPECT_EQ(client.Ask(Frame({15, 0, 0, 0, 1, 1, 1})), testing::ExceptionAnswer(15, 1));
  EXPECT_EQ(client.Ask(Frame({3, 0, 20, 0, 1})), testing::ExceptionAnswer(3, 2));
  EXPECT_EQ(client.Ask(Frame({6, 0, 40, 0, 1})), testing::ExceptionAnswer(6, 2));
  bus->Stop();
}

}  // namespace
}  // namespace jtx
