#include "shell/qt_timers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/event_loop.h"
#include "support/recording_errors.h"

namespace jtx {
namespace {

using testing::RunFor;
using testing::RunPasses;
using testing::RunUntil;

// Intervals are nominal: every bound on time below is generous, and none checks speed.

class QtTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.start();
    service.SetDelivering(true);
  }

  // Ticks of `timer`, with the time each began.
  void Record(TTimer& timer, std::vector<qint64>& times,
              std::function<void(std::size_t)> also = nullptr) {
    timer.SetOnTimer([this, &times, also](TTimer&) {
      times.push_back(clock.elapsed());
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      if (also) also(times.size());
    });
  }

  QElapsedTimer clock;
  QtTimerService service;
  testing::RecordingErrors errors;
};

// Busy work on the user-interface thread, without giving the loop a pass.
void Block(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The smallest gap between neighbours from index `from` on; a large number for fewer than two.
long long MinGap(const std::vector<long long>& times, std::size_t from = 0) {
  long long gap = std::numeric_limits<long long>::max();
  for (std::size_t i = from + 1; i < times.size(); ++i)
    gap = std::min(gap, times[i] - times[i - 1]);
  return gap;
}

const QEvent::Type kChainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Posts an event to itself again and again for as long as `step` returns true.
class EventChain : public QObject {
 public:
  explicit EventChain(std::function<bool()> step) : step_(std::move(step)) {}
  void Start() { QCoreApplication::postEvent(this, new QEvent(kChainEvent)); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kChainEvent) return QObject::event(event);
    if (step_()) Start();
    return true;
  }

 private:
  std::function<bool()> step_;
};

// Hands every event it receives to `seen`.
class EventRecorder : public QObject {
 public:
  explicit EventRecorder(std::function<void(QEvent*)> seen) : seen_(std::move(seen)) {}

 protected:
  bool event(QEvent* event) override {
    seen_(event);
    return true;
  }

 private:
  std::function<void(QEvent*)> seen_;
};

TEST_F(QtTimersTest, TicksOnTheUserInterfaceThreadAtTheirInterval) {
  TTimer timer(service, errors);
  timer.SetInterval(100);
  std::vector<qint64> ticks;
  Record(timer, ticks);
  RunFor(1000);
  EXPECT_GE(ticks.size(), 6u);
  EXPECT_LE(ticks.size(), 14u);
  EXPECT_GE(MinGap(ticks), 40);
}

TEST_F(QtTimersTest, FiringsWhileHeldBackMergeIntoOneTick) {
  service.SetDelivering(false);
  TTimer timer(service, errors);
  timer.SetInterval(200);
  std::vector<qint64> ticks;
  Record(timer, ticks);
  RunFor(1100);  // about five firings
  EXPECT_TRUE(ticks.empty()) << "no tick before delivering starts";
  EXPECT_TRUE(service.TickPending(timer.SystemHandle()));

  service.SetDelivering(true);
  RunPasses(30);
  // One pending tick, not the missed periods made up; a firing that happens to fall into these
  // few passes may add a second.
  EXPECT_GE(ticks.size(), 1u);
  EXPECT_LE(ticks.size(), 2u);
}

TEST_F(QtTimersTest, AnEventWaitingKeepsTheTickBack) {
  TTimer timer(service, errors);
  timer.SetInterval(100);
  std::vector<qint64> ticks;
  Record(timer, ticks);

  // A chain of posted events keeps something waiting for 600 ms.
  const qint64 chain_end = clock.elapsed() + 600;
  std::size_t ticks_during_chain = 0;
  bool chain_running = true;
  EventChain chain([&] {
    ticks_during_chain = ticks.size();
    if (clock.elapsed() >= chain_end) {
      chain_running = false;
      return false;
    }
    Block(2);
    return true;
  });
  chain.Start();
  RunUntil([&] { return !chain_running; }, 5000);
  EXPECT_EQ(ticks_during_chain, 0u) << "a tick was taken while another event waited";

  RunPasses(30);
  EXPECT_GE(ticks.size(), 1u) << "the tick comes once the loop is idle";
  EXPECT_LE(ticks.size(), 2u) << "one tick, not a burst of the missed ones";
  const std::size_t after_chain = ticks.size();
  RunFor(500);
  EXPECT_GE(ticks.size() - after_chain, 2u) << "the task goes on at its interval";
}

TEST_F(QtTimersTest, PostedAndInputEventsComeBeforeAPendingTick) {
  service.SetDelivering(false);
  TTimer timer(service, errors);
  timer.SetInterval(50);
  std::vector<std::string> order;
  timer.SetOnTimer([&](TTimer&) { order.push_back("tick"); });
  RunFor(150);
  ASSERT_TRUE(service.TickPending(timer.SystemHandle()));

  EventRecorder recorder(
      [&](QEvent* e) { order.push_back(e->type() == QEvent::KeyPress ? "key" : "posted"); });
  QCoreApplication::postEvent(&recorder, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}));
  service.SetDelivering(true);
  // Posted after the tick became deliverable: still served first.
  QCoreApplication::postEvent(&recorder, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, {}));
  QCoreApplication::postEvent(&recorder, new QEvent(QEvent::User), Qt::LowEventPriority);
  RunUntil([&] { return !order.empty() && order.back() == "tick"; }, 2000);

  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 4)),
            (std::vector<std::string>{"key", "key", "posted", "tick"}));
}

// A loop with nothing else to do takes a pending tick at its next pass; what a tick dispatches
// itself before it returns (a synchronous repaint) is over and holds the next one back by
// nothing, while an event that comes between two ticks still goes first.
TEST_F(QtTimersTest, AQuietLoopTakesAPendingTickAtItsNextPass) {
  service.SetDelivering(false);
  std::vector<std::string> order;
  EventRecorder other(
      [&](QEvent* e) { order.push_back(e->type() == QEvent::User ? "sent" : "posted"); });
  TTimer first(service, errors);
  TTimer second(service, errors);
  TTimer third(service, errors);
  for (TTimer* timer : {&first, &second, &third}) {
    timer->SetInterval(40);
    timer->SetOnTimer([&](TTimer&) {
      order.push_back("tick");
      QEvent repaint(QEvent::User);
      QCoreApplication::sendEvent(&other, &repaint);
    });
  }
  RunFor(120);
  for (TTimer* timer : {&first, &second, &third})
    ASSERT_TRUE(service.TickPending(timer->SystemHandle()));

  service.SetDelivering(true);
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "sent"}));
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "sent", "tick", "sent"}));
  QCoreApplication::postEvent(&other, new QEvent(QEvent::Type(QEvent::User + 1)));
  RunPasses(1);
  EXPECT_EQ(order.back(), "posted") << "the event waiting came first";
  RunPasses(2);
  EXPECT_EQ(std::count(order.begin(), order.end(), "tick"), 3);
}

TEST_F(QtTimersTest, ASlowHandlerIsFollowedByOneTickNotABurst) {
  TTimer timer(service, errors);
  timer.SetInterval(100);
  std::vector<qint64> ticks;
  Record(timer, ticks, [](std::size_t n) {
    if (n == 1) Block(450);
  });
  RunUntil([&] { return !ticks.empty(); }, 2000);
  RunPasses(30);
  EXPECT_LE(ticks.size(), 2u);
  RunFor(500);
  EXPECT_GE(MinGap(ticks, 1), 40) << "ticks after the slow one bunched together";
  EXPECT_LE(ticks.size(), 9u);
}

struct Change {
  std::uint32_t from;
  std::uint32_t to;
};

class IntervalChangeTest : public QtTimersTest, public ::testing::WithParamInterface<Change> {};

TEST_P(IntervalChangeTest, RestartsTheCountdownAtTheRequest) {
  const Change change = GetParam();
  TTimer timer(service, errors);
  timer.SetInterval(change.from);
  std::vector<qint64> ticks;
  qint64 request = -1;
  Record(timer, ticks, [&](std::size_t n) {
    if (n != 1) return;
    Block(30);  // the request comes a while after the tick began
    request = clock.elapsed();
    timer.SetInterval(change.to);
  });
  RunUntil([&] { return ticks.size() >= 2; }, 5000);
  ASSERT_EQ(ticks.size(), 2u);
  const double gap = static_cast<double>(ticks[1] - request);
  EXPECT_GE(gap, 0.6 * change.to);
  EXPECT_LE(gap, 1.4 * change.to);
}

INSTANTIATE_TEST_SUITE_P(Periods, IntervalChangeTest,
                         ::testing::Values(Change{150, 450}, Change{450, 150}));

TEST_F(QtTimersTest, AnEqualRequestKeepsTheBeat) {
  TTimer timer(service, errors);
  timer.SetInterval(400);
  std::vector<qint64> ticks;
  qint64 request = -1;
  Record(timer, ticks, [&](std::size_t n) {
    if (n != 1) return;
    Block(200);
    request = clock.elapsed();
    timer.SetInterval(400);
  });
  const auto handle = timer.SystemHandle();
  RunUntil([&] { return ticks.size() >= 2; }, 5000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(timer.SystemHandle(), handle) << "an equal request re-armed the timer";
  EXPECT_LT(ticks[1] - request, 300) << "the next tick moved to one interval after the request";
  EXPECT_GE(ticks[1] - ticks[0], 240);
  EXPECT_LE(ticks[1] - ticks[0], 560);
}

TEST_F(QtTimersTest, TicksGoOnInsideANestedLoop) {
  TTimer outer(service, errors);
  TTimer other(service, errors);
  outer.SetInterval(100);
  other.SetInterval(50);
  std::vector<qint64> outer_ticks;
  std::vector<qint64> other_ticks;
  std::size_t other_inside = 0;
  std::size_t outer_inside = 0;
  Record(outer, outer_ticks, [&](std::size_t n) {
    if (n != 1) return;
    // What a modal box does: a loop of its own inside the handler.
    const std::size_t other_before = other_ticks.size();
    RunFor(600);
    other_inside = other_ticks.size() - other_before;
    outer_inside = outer_ticks.size() - 1;
  });
  Record(other, other_ticks);
  RunUntil([&] { return outer_ticks.size() >= 2 && other_inside > 0; }, 5000);
  EXPECT_GE(other_inside, 5u);
  EXPECT_GE(outer_inside, 2u) << "the task whose handler waits ticks on as well";
}

TEST_F(QtTimersTest, ARestartDropsThePendingTick) {
  service.SetDelivering(false);
  TTimer timer(service, errors);
  timer.SetInterval(50);
  int ticks = 0;
  timer.SetOnTimer([&](TTimer&) { ++ticks; });
  RunFor(150);
  ASSERT_TRUE(service.TickPending(timer.SystemHandle()));
  timer.SetInterval(10000);
  EXPECT_FALSE(service.TickPending(timer.SystemHandle()));
  service.SetDelivering(true);
  RunPasses(30);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(service.ActiveTimers(), 1u);
  timer.SetEnabled(false);
  EXPECT_EQ(service.ActiveTimers(), 0u);
}

TEST_F(QtTimersTest, TheThreadSleepsBetweenEvents) {
  TTimer timer(service, errors);
  timer.SetInterval(250);
  int ticks = 0;
  timer.SetOnTimer([&](TTimer&) { ++ticks; });
  int wake_ups = 0;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  ASSERT_NE(dispatcher, nullptr);
  const auto connection =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wake_ups; });
  RunFor(1000);
  QObject::disconnect(connection);
  EXPECT_GE(ticks, 2);
  // A few passes per tick; a loop that spins or wakes itself would count thousands.
  EXPECT_LT(wake_ups, 200);
}

}  // namespace
}  // namespace jtx
