/*
 * Drives a Modbus TCP server through real loopback connections and compares its answers byte for
 * byte. A fixture publishes a register image with recognisable values and then starts the server
 * on it; reads are answered from that snapshot, while writes go through a relay to a thread that
 * drains it and records what it applied. Tests needing other limits or hooks set them before
 * starting the server, which receives them when it begins to listen. Most tests close or refuse
 * one connection and then check that its neighbours are still served. The last two check the
 * errors of listening itself.
 */
#include "fieldbus/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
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
  explicit PlantThread(WriteRelay& relay) : relay_(relay) {
    relay_.SetWake([this] {
      const std::lock_guard lock(mutex_);
      woken_ = true;
      wake_.notify_one();
    });
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        // The predicate also covers a wake that came before the wait began: the flag is already
        // set, so the thread does not sleep through it.
        wake_.wait(lock, [this] { return woken_ || stop_; });
        // Cleared before the drain, not after: a wake that comes while Drain runs sets it again,
        // and the next wait returns at once. Clearing it afterwards would lose that wake.
        woken_ = false;
        // Released for the drain, so a thread calling the wake never has to wait for writes being
        // applied.
        lock.unlock();
        relay_.Drain([this](const BusWrite& w, std::string_view) {
          const std::lock_guard applied_lock(applied_mutex_);
          applied_.push_back(w.target);
        });
        lock.lock();
      }
    });
  }
  // Sets stop_ under the mutex, so the notification cannot fall between the thread's check and its
  // sleep, then joins while the members the thread uses still exist.
  ~PlantThread() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
      wake_.notify_one();
    }
    thread_.join();
  }
  // Returns a copy made under the lock, so a test can inspect it while the thread goes on
  // appending.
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
  // The pause between bytes (200 ms) runs out before the time of a request (500 ms), and that
  // before the idle time (600 ms). Tests that need one limit alone raise the others before Serve.
  void SetUp() override {
    limits_.idle = 600ms;
    limits_.request = 500ms;
    limits_.byte_timeout = 200ms;
    limits_.write_timeout = 300ms;
  }
  // Without the plant nobody drains the relay, so a write waits until its time runs out or the
  // server stops.
  void Serve(bool with_plant = true) {
    std::string error;
    // Port 0 lets the system choose a free port, which Port() then reports, so parallel runs do
    // not collide.
    server_ = ModbusServer::Listen({"127.0.0.1", 0}, error, limits_);
    ASSERT_NE(server_, nullptr) << error;
    RegisterImage image;
    for (std::size_t i = 0; i < image.input.size(); ++i) {
      // Both bytes carry the address: register 11 holds 0x0B0B, so a wrong offset or count shows
      // in the answer. Holding registers start at 0xA000, which tells the two tables apart.
      image.input[i] = static_cast<std::uint16_t>(0x0100 * i + i);
    }
    for (std::size_t i = 0; i < image.holding.size(); ++i) {
      image.holding[i] = static_cast<std::uint16_t>(0xA000 + i);
    }
    image.discrete = {true, false, true, true, false, true};
    snapshot_.Publish(image);
    if (with_plant) plant_.emplace(relay_);
    server_->Start(snapshot_, relay_);
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  std::uint16_t Port() const { return server_->Port(); }
  // Reads input register 7, which Serve filled with 0x0707. It is also a complete request, so it
  // renews the connection's idle time and its rank among the connections; several tests rely on
  // that.
  bool Served(Client& client) {
    return client.Ask(Frame({4, 0, 7, 0, 1})) == Bytes({1, 2, 0, 0, 0, 5, 1, 4, 2, 0x07, 0x07});
  }

  ServerLimits limits_;
  RegisterSnapshot snapshot_;
  WriteRelay relay_;
  std::optional<PlantThread> plant_;
  // Declared last and so destroyed first, while the plant, relay and snapshot it was started with
  // still exist.
  std::unique_ptr<ModbusServer> server_;
};

TEST_F(ServerTest, ReadsAnswerFromTheSnapshot) {
  Serve();
  Client client(Port());
  ASSERT_TRUE(client.Connected());
  // Transaction 0xBEEF comes back as sent. The length 9 counts unit, function and byte count plus
  // 6 bytes for three registers.
  EXPECT_EQ(client.Ask(Frame({4, 0, 11, 0, 3}, 1, 0xBEEF)),
            Bytes({0xBE, 0xEF, 0, 0, 0, 9, 1, 4, 6, 0x0B, 0x0B, 0x0C, 0x0C, 0x0D, 0x0D}));
  EXPECT_EQ(client.Ask(Frame({3, 0, 14, 0, 2}, 255)),
            Bytes({1, 2, 0, 0, 0, 7, 255, 3, 4, 0xA0, 0x0E, 0xA0, 0x0F}));
  // Bits packed from the lowest address up: 1, 0, 1, 1, 0, 1.
  EXPECT_EQ(client.Ask(Frame({2, 0, 0, 0, 6}, 0)), Bytes({1, 2, 0, 0, 0, 4, 0, 2, 1, 0x2D}));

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
    // Bytes left over from the refused request would be taken for the start of this read and spoil
    // its answer.
    EXPECT_TRUE(Served(client)) << "the connection stays in step";
  }
  EXPECT_TRUE(plant_->Applied().empty());
}

TEST_F(ServerTest, WritesAreAppliedBeforeTheReply) {
  Serve();
  Client client(Port());
  // 0xFFDD is -35 as a signed 16-bit number, so register 2 sets target 2 to -35 tenths.
  const Bytes single = Frame({6, 0, 2, 0xFF, 0xDD});
  EXPECT_EQ(client.Ask(single), single) << "echoed";
  ASSERT_EQ(plant_->Applied().size(), 1u) << "applied by the time the reply came";
  EXPECT_EQ(plant_->Applied()[0], (TargetWrite{2, TargetWrite::Kind::kTenths, -35, 0}));

  // Each float takes two registers, high word first: 0x41AC0000 is 21.5 for target 0 and
  // 0xC1A00000 is -20 for target 1. One request thus gives two writes.
  const Bytes floats = Frame({16, 0, 10, 0, 4, 8, 0x41, 0xAC, 0, 0, 0xC1, 0xA0, 0, 0});
  EXPECT_EQ(client.Ask(floats), Bytes({1, 2, 0, 0, 0, 6, 1, 16, 0, 10, 0, 4}));
  const auto applied = plant_->Applied();
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[1], (TargetWrite{0, TargetWrite::Kind::kFloat, 0, 21.5f}));
  EXPECT_EQ(applied[2], (TargetWrite{1, TargetWrite::Kind::kFloat, 0, -20.0f}));

  // A write does not change what reads see: that is the plant's to publish.
  EXPECT_EQ(client.Ask(Frame({3, 0, 2, 0, 1})), Bytes({1, 2, 0, 0, 0, 5, 1, 3, 2, 0xA0, 0x02}));
}

// With no plant the write waits out the 300 ms of write_timeout and is answered with exception 6,
// device busy; the connection must survive that.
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
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  Bytes garbage(200);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  garbage[2] = 0x55;  // not protocol 0
  // The long write announces 125 registers in 250 bytes: with 7 bytes of header and 6 before the
  // data that makes 263, over the 260 a Modbus TCP frame may have.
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
    // Served once first, so the close that follows concerns a connection that was already working.
    ASSERT_TRUE(Served(client)) << c.what;
    client.Send(c.frame);
    EXPECT_TRUE(client.ClosedWithin(5s)) << c.what;
    // The bystander has to be asked again within its 600 ms idle time, so each case must close
    // promptly.
    EXPECT_TRUE(Served(bystander)) << c.what;
  }
  EXPECT_TRUE(plant_->Applied().empty());
}

TEST_F(ServerTest, AStallMidRequestHoldsUpNobodyElse) {
  Serve();
  Client stalled(Port());
  Client other(Port());
  const Bytes read = Frame({4, 0, 7, 0, 1});
  // Five of the twelve bytes end in the middle of the header's length field, so the server cannot
  // yet know how long the request is.
  stalled.Send(Bytes(read.begin(), read.begin() + 5));
  EXPECT_TRUE(Served(other)) << "answered while the other waits for the rest of its request";
  EXPECT_TRUE(stalled.ClosedWithin(5s)) << "closed after the pause between bytes";
  EXPECT_TRUE(Served(other));
}

TEST_F(ServerTest, ANewcomerTakesThePlaceIdleLongest) {
  // Longer than the 5 s the test waits for a close, so a connection seen closing was displaced and
  // did not idle out.
  limits_.idle = 10s;  // nobody is closed for being idle meanwhile
  Serve();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(Port()));
    ASSERT_TRUE(Served(*clients.back())) << "connection " << i + 1;
    // Spaces the requests in time, so that which one is oldest is not left to the clock's
    // resolution.
    std::this_thread::sleep_for(2ms);
  }
  // Client 0 asks again: client 1's request is now the oldest.
  ASSERT_TRUE(Served(*clients[0]));
  Client newcomer(Port());
  EXPECT_TRUE(Served(newcomer)) << "all places taken, and yet served";
  EXPECT_TRUE(clients[1]->ClosedWithin(5s)) << "the one idle longest gave its place";
  EXPECT_TRUE(Served(newcomer));
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i == 1) continue;
    // These reads also renew every remaining client, which leaves the newcomer as the oldest for
    // the next step.
    EXPECT_TRUE(Served(*clients[i])) << "connection " << i + 1 << " goes on";
  }

  // Now the newcomer's request is the oldest.
  Client second(Port());
  EXPECT_TRUE(Served(second));
  EXPECT_TRUE(newcomer.ClosedWithin(5s));
  EXPECT_TRUE(Served(*clients[0]));
}

TEST_F(ServerTest, ARequestHalfSentKeepsNoPlace) {
  Serve();
  // The first to have asked then sends half a request, and keeps sending it within the pause
  // allowed between bytes while the newcomer arrives.
  Client half(Port());
  ASSERT_TRUE(Served(half));
  std::vector<std::unique_ptr<Client>> others;
  // Fifteen more fill the 16 places, with the half-sender's complete request the oldest of them.
  for (int i = 0; i < 15; ++i) {
    others.push_back(std::make_unique<Client>(Port()));
    ASSERT_TRUE(Served(*others.back()));
  }
  const Bytes read = Frame({4, 0, 7, 0, 1});
  half.Send(Bytes(read.begin(), read.begin() + 5));
  Client newcomer(Port());
  // The sixth byte keeps the pause between bytes from running out, but only a complete request
  // would renew its rank.
  half.Send({read[5]});
  EXPECT_TRUE(Served(newcomer));
  EXPECT_TRUE(half.ClosedWithin(5s)) << "idle since its last complete request: closed, unanswered";
  for (auto& c : others) EXPECT_TRUE(Served(*c));
}

TEST_F(ServerTest, ARequestMustComeWithinItsTime) {
  // Only the time of a request can close the connection here.
  limits_.idle = 10s;
  limits_.byte_timeout = 1s;
  Serve();
  const Bytes read = Frame({4, 0, 7, 0, 1});

  // In two parts, within the time of a request: answered.
  Client split(Port());
  split.Send(Bytes(read.begin(), read.begin() + 3));
  // 150 ms lies well inside the 500 ms allowed for a request.
  std::this_thread::sleep_for(150ms);
  split.Send(Bytes(read.begin() + 3, read.end()));
  EXPECT_EQ(split.Receive(), Bytes({1, 2, 0, 0, 0, 5, 1, 4, 2, 0x07, 0x07}));

  // A byte at a time, each well within the pause allowed between bytes, the whole taking twice
  // the time of a request: closed before its last byte, unanswered.
  Client trickle(Port());
  bool closed = false;
  std::size_t sent = 0;
  while (sent < read.size() && !closed) {
    trickle.Send({read[sent++]});
    // The wait for a close is also the pause between bytes: twelve bytes would take 1.2 s, so the
    // 500 ms run out about halfway.
    closed = trickle.ClosedWithin(100ms);
  }
  EXPECT_TRUE(closed) << "still open after the whole request, " << sent << " bytes";
  EXPECT_LT(sent, read.size());
  EXPECT_TRUE(Served(split)) << "the others go on";
}

TEST_F(ServerTest, FunctionCodesFrom128AreAnsweredWithTheirOwnCode) {
  Serve();
  Client client(Port());
  // An exception answer adds 128 to the function code. For 131 that would wrap around in a byte to
  // 3, the code of a normal register read. The counter is an int because a byte could never pass
  // 255 to end the loop.
  for (int function = 128; function <= 255; ++function) {
    // Not function - 128: that would read as a normal answer of it.
    EXPECT_EQ(client.Ask(Frame({function, 0, 0, 0, 1})), ExceptionAnswer(function, 1)) << function;
  }
  EXPECT_TRUE(Served(client));
}

TEST_F(ServerTest, ARefusedThreadRefusesItsConnectionOnly) {
  // Atomic because the test flips it while server threads may be calling start_thread. It starts
  // false, since Listen needs a thread of its own through the same hook.
  std::atomic<bool> refuse = false;
  std::mutex notices_mutex;
  std::vector<std::string> notices;
  limits_.start_thread = [&refuse](std::function<void()> body) {
    if (refuse) throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(body));
  };
  limits_.notice = [&](std::string_view text) {
    const std::lock_guard lock(notices_mutex);
    notices.emplace_back(text);
  };
  auto said = [&] {
    const std::lock_guard lock(notices_mutex);
    return notices;
  };
  Serve();
  Client existing(Port());
  ASSERT_TRUE(Served(existing));

  refuse = true;
  for (int i = 0; i < 3; ++i) {
    Client refused(Port());
    // Connecting succeeds even so: the system completes the handshake, and only then does the
    // server find no thread for the connection.
    EXPECT_TRUE(refused.Connected());
    refused.Send(Frame({4, 0, 7, 0, 1}));
    EXPECT_TRUE(refused.ClosedWithin(5s)) << "refused " << i;
    EXPECT_TRUE(Served(existing)) << "the one served goes on";
  }
  ASSERT_EQ(said().size(), 1u) << "said once for the run of refusals";
  EXPECT_EQ(said()[0],
            "Modbus: refusing new connections: the system refused to start a thread for one "
            "(Resource temporarily unavailable); the limit on processes or on memory is too low");

  refuse = false;
  // This success ends the run of refusals without a notice; the next refusal then starts a new run
  // and is reported.
  Client later(Port());
  EXPECT_TRUE(Served(later)) << "accepted again once a thread can be had";
  EXPECT_TRUE(Served(existing));
  EXPECT_EQ(said().size(), 1u);

  refuse = true;
  Client again(Port());
  EXPECT_TRUE(again.ClosedWithin(5s));
  EXPECT_EQ(said().size(), 2u) << "a new run of refusals is said again";
  EXPECT_TRUE(Served(later));
}

TEST_F(ServerTest, IdleAndTrickledConnectionsAreClosed) {
  Serve();
  Client idle(Port());
  // Nothing is ever sent here, so the idle time also has to cover a connection that never asked.
  EXPECT_TRUE(idle.ClosedWithin(5s));

  // A request a byte at a time, each within the pause allowed between bytes: the connection goes,
  // though bytes keep coming.
  Client trickle(Port());
  const Bytes read = Frame({4, 0, 7, 0, 1});
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {
    // Wraps around to send the same request again and again, up to 60 bytes or about 6 s, should
    // the connection stay open.
    trickle.Send({read[static_cast<std::size_t>(i) % read.size()]});
    closed = trickle.ClosedWithin(100ms);
  }
  EXPECT_TRUE(closed);

  // A busy connection stays, well past the idle time.
  Client busy(Port());
  // Fifteen rounds of 100 ms make 1.5 s, more than twice the idle time, yet no single gap comes
  // near it.
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(Served(busy)) << i;
    std::this_thread::sleep_for(100ms);
  }
}

TEST_F(ServerTest, AClientThatNeverReadsHurtsNobody) {
  Serve();
  {
    Client flood(Port());
    // Reading all 14 input registers turns 12 bytes of request into 37 of answer, so the unread
    // side fills fastest.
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
  // Far longer than the waits below, so the writer's close can only come from Stop and not from
  // the write timing out.
  limits_.write_timeout = 60s;
  Serve(false);
  Client reader(Port());
  ASSERT_TRUE(Served(reader));
  Client writer(Port());
  writer.Send(Frame({6, 0, 0, 0, 215}));
  // Gives the write time to reach the relay, so that Stop finds it waiting.
  std::this_thread::sleep_for(50ms);
  server_->Stop();
  EXPECT_TRUE(reader.ClosedWithin(5s));
  EXPECT_TRUE(writer.ClosedWithin(5s));
  Client late(Port());
  // Either outcome will do: the connection is refused, or it is made but never answered.
  EXPECT_FALSE(late.Connected() && Served(late));
}

TEST(ServerListen, AnAddressInUseIsNamed) {
  std::string error;
  auto first = ModbusServer::Listen({"127.0.0.1", 0}, error);
  ASSERT_NE(first, nullptr) << error;
  // Asks for the very port the first server was given, which is still held because first is alive.
  auto second = ModbusServer::Listen({"127.0.0.1", first->Port()}, error);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first->Port()) +
                       ": Address already in use");
  // This address belongs to a block reserved for documentation, so no interface of the machine
  // should have it and binding fails.
  EXPECT_EQ(ModbusServer::Listen({"192.0.2.1", 1502}, error), nullptr) << "not ours to bind";
  EXPECT_NE(error.find("192.0.2.1:1502"), std::string::npos) << error;
}

// Listen starts its accepting thread itself, so a failure there must come back as a null server
// and a message, not as an exception. The message names port 0, as it was asked for.
TEST(ServerListen, ARefusedAcceptorIsNamed) {
  const struct {
    std::function<void()> refuse;
    std::string reason;
  } cases[] = {
      {[] { throw std::system_error(EAGAIN, std::generic_category()); },
       "Resource temporarily unavailable"},
      {[] { throw std::bad_alloc(); }, "out of memory"},
  };
  for (const auto& c : cases) {
    ServerLimits limits;
    limits.start_thread = [&c](std::function<void()>) -> std::thread {
      c.refuse();
      // Never reached, as both refusals throw; it only satisfies the return type.
      return {};
    };
    std::string error;
    EXPECT_EQ(ModbusServer::Listen({"127.0.0.1", 0}, error, limits), nullptr);
    EXPECT_TRUE(
        error.starts_with("cannot serve on 127.0.0.1:0: the system refused to start a "
                          "thread (" +
                          c.reason + ")"))
        << error;
  }
}

}  // namespace
}  // namespace jtx
