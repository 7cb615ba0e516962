/*
 * Runs a ModbusServer on a loopback port and talks to it over real connections. Reads are answered
 * from the RegisterSnapshot that the test publishes. Writes go through the WriteRelay to a
 * PlantThread, which drains and records them, and the reply waits for that. A test first adjusts
 * limits_ if it needs to, then calls Serve, which hands them to Listen, and only then connects
 * clients. Many tests end by asking for register 7 again, to show that a connection still works
 * after another one, or an earlier request, went wrong.
 */
#include "fieldbus/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "support/modbus_client.h"

namespace jtx {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ExceptionAnswer;
using testing::Frame;
using Client = testing::ModbusClient;

// The plant's thread of the tests: applies the writes the relay wakes it for, and records them.
class PlantThread {
 public:
  // The wake callback is installed before the thread starts. It only sets a flag and notifies, so
  // the thread that calls it does not wait for the writes to be applied.
  explicit PlantThread(WriteRelay& relay) : relay_(relay) {
    relay_.SetWake([this] {
      const std::lock_guard lock(mutex_);
      woken_ = true;
      wake_.notify_one();
    });
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        // The flag in the condition keeps a wake that comes while the thread is busy: wait then
        // returns at once instead of sleeping through it.
        wake_.wait(lock, [this] { return woken_ || stop_; });
        // Cleared before Drain, not after it, so that a write arriving during Drain causes another
        // round.
        woken_ = false;
        // Held during Drain, the mutex would block a wake from another thread until the draining
        // was over.
        lock.unlock();
        relay_.Drain([this](const TargetWrite& w) {
          const std::lock_guard applied_lock(applied_mutex_);
          applied_.push_back(w);
        });
        lock.lock();
      }
    });
  }
  ~PlantThread() {
    {
      // Set under the mutex, so that the stop cannot fall between the thread's check of the
      // condition and its going to sleep, where the notification would be lost.
      const std::lock_guard lock(mutex_);
      stop_ = true;
      wake_.notify_one();
    }
    thread_.join();
  }
  // Hands out a copy made under the lock, as the thread may append while the test looks at the
  // result.
  std::vector<TargetWrite> Applied() {
    const std::lock_guard lock(applied_mutex_);
    return applied_;
  }

 private:
  WriteRelay& relay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stop_ = false;
  std::mutex applied_mutex_;
  std::vector<TargetWrite> applied_;
  std::thread thread_;
};

class ServerTest : public ::testing::Test {
 protected:
  // Short limits keep the timeout tests quick. The server is not started here, so a test can still
  // change a limit before it calls Serve.
  void SetUp() override {
    limits_.idle = 600ms;
    limits_.byte_timeout = 200ms;
    limits_.write_timeout = 300ms;
  }
  void Serve(bool with_plant = true) {
    std::string error;
    // Port 0 lets the system pick a free port, which Port() then reports.
    server_ = ModbusServer::Listen({"127.0.0.1", 0}, error, limits_);
    ASSERT_NE(server_, nullptr) << error;
    RegisterImage image;
    for (std::size_t i = 0; i < image.input.size(); ++i) {
      // Register i holds i in both bytes, so register 7 is 0x0707 and an answer shows which
      // registers it came from.
      image.input[i] = static_cast<std::uint16_t>(0x0100 * i + i);
    }
    for (std::size_t i = 0; i < image.holding.size(); ++i) {
      image.holding[i] = static_cast<std::uint16_t>(0xA000 + i);
    }
    image.discrete = {true, false, true, true, false, true};
    // Published before Start, so that the first request finds this image.
    snapshot_.Publish(image);
    // Without the plant nobody drains the relay, and writes stay waiting in it.
    if (with_plant) plant_.emplace(relay_);
    server_->Start(snapshot_, relay_);
  }
  void TearDown() override {
    // Null if the test ended before Listen succeeded. One test has already stopped the server
    // itself, so Stop must bear a second call.
    if (server_) server_->Stop();
  }
  std::uint16_t Port() const { return server_->Port(); }
  // True only if the connection is open and register 7 comes back as 0x0707, so it does not hold
  // after a test has published another value there.
  bool Served(Client& client) {
    return client.Ask(Frame({4, 0, 7, 0, 1})) == Bytes({1, 2, 0, 0, 0, 5, 1, 4, 2, 0x07, 0x07});
  }

  // Members are destroyed from the last to the first: the server goes before the plant thread, and
  // both go before the relay and snapshot they use. Keep this order.
  ServerLimits limits_;
  RegisterSnapshot snapshot_;
  WriteRelay relay_;
  std::optional<PlantThread> plant_;
  std::unique_ptr<ModbusServer> server_;
};

TEST_F(ServerTest, ReadsAnswerFromTheSnapshot) {
  Serve();
  Client client(Port());
  ASSERT_TRUE(client.Connected());
  // Transaction and unit come back as sent. The length 9 is unit, function and byte count plus
  // three registers of two bytes.
  EXPECT_EQ(client.Ask(Frame({4, 0, 11, 0, 3}, 1, 0xBEEF)),
            Bytes({0xBE, 0xEF, 0, 0, 0, 9, 1, 4, 6, 0x0B, 0x0B, 0x0C, 0x0C, 0x0D, 0x0D}));
  EXPECT_EQ(client.Ask(Frame({3, 0, 14, 0, 2}, 255)),
            Bytes({1, 2, 0, 0, 0, 7, 255, 3, 4, 0xA0, 0x0E, 0xA0, 0x0F}));
  // Bits packed from the lowest address up: 1, 0, 1, 1, 0, 1.
  EXPECT_EQ(client.Ask(Frame({2, 0, 0, 0, 6}, 0)), Bytes({1, 2, 0, 0, 0, 4, 0, 2, 1, 0x2D}));

  // Changes the image under an open connection: the next answer on it has to show the new value.
  RegisterImage changed = snapshot_.Get();
  changed.input[7] = 0x1234;
  snapshot_.Publish(changed);
  EXPECT_EQ(client.Ask(Frame({4, 0, 7, 0, 1})), Bytes({1, 2, 0, 0, 0, 5, 1, 4, 2, 0x12, 0x34}));
}

TEST_F(ServerTest, RefusalsOnTheWireKeepTheConnection) {
  Serve();
  Client client(Port());
  const struct {
    Bytes request;
    Bytes answer;
  } cases[] = {
      {Frame({1, 0, 0, 0, 1}), ExceptionAnswer(1, 1)},
      {Frame({4, 0, 14, 0, 1}), ExceptionAnswer(4, 2)},
      {Frame({4, 0, 0, 0, 0}), ExceptionAnswer(4, 3)},
      {Frame({6, 0, 0, 0x80, 0}), ExceptionAnswer(6, 3)},
      {Frame({4, 0, 0, 0, 1}, 9), ExceptionAnswer(4, 11, 9)},
      // A function we do not know, with data: the header's length says where it ends, so the
      // data is not taken for the next request.
      {Frame({0x41, 0, 4, 0, 1, 0x11, 0x22, 0x33}), ExceptionAnswer(0x41, 1)},
      // A read with a byte too many, by its header: refused, and the stray byte read with it.
      {Frame({4, 0, 0, 0, 1, 0x04}), ExceptionAnswer(4, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.Ask(c.request), c.answer);
    EXPECT_TRUE(Served(client)) << "the connection stays in step";
  }
  // Among the refusals is a write of 0x8000, which must not reach the plant.
  EXPECT_TRUE(plant_->Applied().empty());
}

TEST_F(ServerTest, WritesAreAppliedBeforeTheReply) {
  Serve();
  Client client(Port());
  const Bytes single = Frame({6, 0, 2, 0xFF, 0xDD});
  EXPECT_EQ(client.Ask(single), single) << "echoed";
  // There is no waiting between the reply and this check, so it passes reliably only if the reply
  // is held back until the write is applied.
  ASSERT_EQ(plant_->Applied().size(), 1u) << "applied by the time the reply came";
  EXPECT_EQ(plant_->Applied()[0], (TargetWrite{2, TargetWrite::Kind::kTenths, -35, 0}));

  // 0x41AC0000 is 21.5 and 0xC1A00000 is -20, for targets 0 and 1. The reply to a write of several
  // registers repeats only the address and the count.
  const Bytes floats = Frame({16, 0, 10, 0, 4, 8, 0x41, 0xAC, 0, 0, 0xC1, 0xA0, 0, 0});
  EXPECT_EQ(client.Ask(floats), Bytes({1, 2, 0, 0, 0, 6, 1, 16, 0, 10, 0, 4}));
  const auto applied = plant_->Applied();
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[1], (TargetWrite{0, TargetWrite::Kind::kFloat, 0, 21.5f}));
  EXPECT_EQ(applied[2], (TargetWrite{1, TargetWrite::Kind::kFloat, 0, -20.0f}));

  // A write does not change what reads see: that is the plant's to publish.
  EXPECT_EQ(client.Ask(Frame({3, 0, 2, 0, 1})), Bytes({1, 2, 0, 0, 0, 5, 1, 3, 2, 0xA0, 0x02}));
}

// With nobody draining the relay, the write waits out the 300 ms of write_timeout and is answered
// with exception 6, busy. The connection stays usable.
TEST_F(ServerTest, AWriteThePlantDoesNotTakeIsBusy) {
  Serve(false);
  Client client(Port());
  EXPECT_EQ(client.Ask(Frame({6, 0, 0, 0, 215})), ExceptionAnswer(6, 6));
  EXPECT_TRUE(Served(client));
}

TEST_F(ServerTest, MalformedFramesCloseTheirConnectionOnly) {
  Serve();
  Client bystander(Port());
  ASSERT_TRUE(Served(bystander));
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes garbage(200);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  garbage[2] = 0x55;  // not protocol 0
  const struct {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"protocol 1", {0, 1, 0, 1, 0, 6, 1, 4, 0, 0, 0, 1}},
      {"a header shorter than the read libmodbus takes", {0, 1, 0, 0, 0, 3, 1, 4, 0, 0, 0, 1}},
      {"a length beyond any frame", {0, 1, 0, 0, 0xFF, 0xFF, 1, 0x41, 0, 0}},
      {"a write longer than any frame", Frame({16, 0, 0, 0, 125, 250})},
      {"random bytes", garbage},
  };
  for (const auto& c : cases) {
    Client client(Port());
    // Served once first, so that the closing seen below follows from the frame and not from a
    // connection that never worked.
    ASSERT_TRUE(Served(client)) << c.what;
    client.Send(c.frame);
    EXPECT_TRUE(client.ClosedWithin(5s)) << c.what;
    EXPECT_TRUE(Served(bystander)) << c.what;
  }
  EXPECT_TRUE(plant_->Applied().empty());
}

TEST_F(ServerTest, AStallMidRequestHoldsUpNobodyElse) {
  Serve();
  Client stalled(Port());
  Client other(Port());
  const Bytes read = Frame({4, 0, 7, 0, 1});
  // Five bytes end inside the header, before the length is complete.
  stalled.Send(Bytes(read.begin(), read.begin() + 5));
  EXPECT_TRUE(Served(other)) << "answered while the other waits for the rest of its request";
  // The limit between bytes is 200 ms; 5 s only leaves room for a slow machine.
  EXPECT_TRUE(stalled.ClosedWithin(5s)) << "closed after the pause between bytes";
  EXPECT_TRUE(Served(other));
}

TEST_F(ServerTest, SixteenConnectionsAndNoMore) {
  Serve();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(Port()));
    // Connecting is not enough to prove a place is taken, since the system completes connections
    // before the server accepts them. An answer proves it.
    ASSERT_TRUE(Served(*clients.back())) << "connection " << i + 1;
  }
  Client extra(Port());
  EXPECT_TRUE(extra.Connected()) << "accepted";
  extra.Send(Frame({4, 0, 7, 0, 1}));
  EXPECT_TRUE(extra.ClosedWithin(5s)) << "and closed at once, unanswered";
  for (auto& c : clients) EXPECT_TRUE(Served(*c)) << "the sixteen go on";

  // Closes one connection. The server may notice this a little later, and an attempt made too
  // early is turned away like the extra one, hence the retries.
  clients.pop_back();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    Client again(Port());
    served = Served(again);
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served) << "a place freed is taken again";
}

TEST_F(ServerTest, IdleAndTrickledConnectionsAreClosed) {
  Serve();
  Client idle(Port());
  EXPECT_TRUE(idle.ClosedWithin(5s));

  // A request a byte at a time, each within the pause allowed between bytes: the connection goes
  // when no request has been complete for the idle time, though bytes keep coming.
  Client trickle(Port());
  const Bytes read = Frame({4, 0, 7, 0, 1});
  bool closed = false;
  // Twelve bytes at about 100 ms each would take 1.2 s, so the idle time of 600 ms runs out within
  // the first request, while the 200 ms between bytes are never reached on a machine that keeps
  // up.
  for (int i = 0; i < 60 && !closed; ++i) {
    trickle.Send({read[static_cast<std::size_t>(i) % read.size()]});
    closed = trickle.ClosedWithin(100ms);
  }
  EXPECT_TRUE(closed);

  // A busy connection stays, well past the idle time.
  Client busy(Port());
  // Fifteen rounds of 100 ms make 1.5 s, more than twice the idle time, so answered requests must
  // start it anew.
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(Served(busy)) << i;
    std::this_thread::sleep_for(100ms);
  }
}

TEST_F(ServerTest, AClientThatNeverReadsHurtsNobody) {
  Serve();
  {
    Client flood(Port());
    // 12 bytes of request bring 37 bytes of answer, so the unread answers grow about three times
    // as fast as the requests.
    const Bytes read = Frame({4, 0, 0, 0, 14});
    Bytes many;
    for (int i = 0; i < 400; ++i) many.insert(many.end(), read.begin(), read.end());
    // Until both sides' buffers are full: the server's answers pile up unread.
    for (int i = 0; i < 2000 && flood.SendSome(many); ++i) {
    }
    flood.Reset();  // gone, with answers unread: the server's sends fail
  }
  Client other(Port());
  EXPECT_TRUE(Served(other));
}

TEST_F(ServerTest, StopEndsConnectionsAndWaitingWrites) {
  // Far longer than the test runs, so the write is still waiting when Stop is called and only Stop
  // can end it.
  limits_.write_timeout = 60s;
  Serve(false);
  Client reader(Port());
  ASSERT_TRUE(Served(reader));
  Client writer(Port());
  writer.Send(Frame({6, 0, 0, 0, 215}));
  // Gives the server time to take up the write before it is stopped.
  std::this_thread::sleep_for(50ms);
  server_->Stop();
  EXPECT_TRUE(reader.ClosedWithin(5s));
  EXPECT_TRUE(writer.ClosedWithin(5s));
  Client late(Port());
  // The late client may fail to connect or connect without being answered; both are accepted.
  EXPECT_FALSE(late.Connected() && Served(late));
}

TEST(ServerListen, AnAddressInUseIsNamed) {
  std::string error;
  auto first = ModbusServer::Listen({"127.0.0.1", 0}, error);
  ASSERT_NE(first, nullptr) << error;
  auto second = ModbusServer::Listen({"127.0.0.1", first->Port()}, error);
  EXPECT_EQ(second, nullptr);
  // The reason is the system's own text for an address in use, and the test depends on its exact
  // words.
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first->Port()) +
                       ": Address already in use");
  EXPECT_EQ(ModbusServer::Listen({"192.0.2.1", 1502}, error), nullptr) << "not ours to bind";
  // Looks only for the address and port, not for the system's reason.
  EXPECT_NE(error.find("192.0.2.1:1502"), std::string::npos) << error;
}

}  // namespace
}  // namespace jtx
