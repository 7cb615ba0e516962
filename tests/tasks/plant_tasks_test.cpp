#include "tasks/plant_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

// A virtual clock that notes every start (timer and period) and stop, and can refuse the nth
// start (counting from 1).
class WatchedClock : public VirtualClock {
 public:
  // The start is noted before the refusal is decided, so a refused one still appears in `starts`.
  // Returning 0 is the refusal, and the base clock never learns of that timer. With refuse_start
  // at 0 nothing matches, because the list holds at least one entry by then.
  Handle Start(std::uint32_t interval_ms, TTimer& target) override {
    starts.push_back(target.Name() + " " + std::to_string(interval_ms));
    if (static_cast<int>(starts.size()) == refuse_start) return 0;
    return VirtualClock::Start(interval_ms, target);
  }
  void Stop(Handle handle) override {
    ++stops;
    VirtualClock::Stop(handle);
  }

  int refuse_start = 0;
  std::vector<std::string> starts;
  int stops = 0;
};

class NoFailures : public ExceptionHandler {
 public:
  void HandleException(TTimer& sender, const std::exception_ptr&) override {
    ADD_FAILURE() << sender.Name() << " failed";
  }
};

// Handlers that note which of them ran for which timer.
PlantTimers::Handlers NotingHandlers(std::vector<std::string>& ran) {
  PlantTimers::Handlers handlers;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    // The index is copied, but the list is held by reference and has to outlive the handlers.
    // Index and name together expose a handler on the wrong timer: "1 Timer2" is right, "1 Timer3"
    // would not be.
    handlers[i] = [&ran, i](TTimer& sender) {
      ran.push_back(std::to_string(i) + " " + sender.Name());
    };
  }
  return handlers;
}

TEST(PlantTasks, NamesAndStartingPeriods) {
  const char* names[] = {"Timer1", "Timer2", "Timer3", "Timer4", "Timer5"};
  const std::uint32_t intervals[] = {500, 600, 700, 2000, 1000};
  PlainPlant plant;
  WatchedClock clock;
  NoFailures errors;
  std::vector<std::string> ran;
  const PlantTimers timers(clock, errors, plant.Objects().periods, NotingHandlers(ran));
  for (std::size_t i = 0; i < kPlantTasks.size(); ++i) {
    EXPECT_EQ(kPlantTasks[i].name, names[i]);
    EXPECT_EQ(timers[i].Name(), names[i]);
    EXPECT_EQ(timers[i].Interval(), intervals[i]) << names[i];
  }
}

// Each task runs its own rule: a valve controller moves only its branch's valve, the temperature
// model writes the temperature readouts, the pump staging the flow readout.
TEST(PlantTasks, EachTaskRunsItsOwnRule) {
  struct Seen {
    std::int32_t valves[3];
    const char* readout1;
    const char* flow;
  };
  const Seen expected[] = {
      {{3, 0, 0}, " ", " "}, {{0, 3, 0}, " ", " "}, {{0, 0, 3}, " ", " "},
      {{0, 0, 0}, "0", " "}, {{0, 0, 0}, " ", "0"},
  };
  for (std::size_t i = 0; i < kPlantTasks.size(); ++i) {
    SCOPED_TRACE(kPlantTasks[i].name);
    PlainPlant plant;
    for (TextValue& target : plant.targets) target.SetText("25");
    WatchedClock clock;
    NoFailures errors;
    TTimer sender(clock, errors, std::string(kPlantTasks[i].name));
    PlantTimers::Rules(plant.Objects())[i](sender);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(plant.valves[v].Progress(), expected[i].valves[v]);
    EXPECT_EQ(plant.readouts[0].Text(), expected[i].readout1);
    EXPECT_EQ(plant.flow.Text(), expected[i].flow);
  }
}

TEST(PlantTimers, StartInOrderEachWithItsIntervalBeforeItsHandler) {
  WatchedClock clock;
  NoFailures errors;
  std::vector<std::string> ran;
  PlainPlant plant;
  const PlantTimers timers(clock, errors, plant.Objects().periods, NotingHandlers(ran));
  // A handler attached before the interval would have started a countdown of 1000 first.
  EXPECT_EQ(clock.starts, (std::vector<std::string>{"Timer1 500", "Timer2 600", "Timer3 700",
                                                    "Timer4 2000", "Timer5 1000"}));
  EXPECT_EQ(clock.stops, 0);

  clock.RunUntil(1000);
  EXPECT_EQ(ran,
            (std::vector<std::string>{"0 Timer1", "1 Timer2", "2 Timer3", "4 Timer5", "0 Timer1"}));
  ran.clear();
  clock.RunUntil(2000);
  EXPECT_EQ(ran, (std::vector<std::string>{"1 Timer2", "2 Timer3", "0 Timer1", "1 Timer2",
                                           "4 Timer5", "3 Timer4", "0 Timer1"}));

  for (std::size_t i = 0; i < 5; ++i) {
    const std::string name = "Timer" + std::to_string(i + 1);
    EXPECT_EQ(timers[i].Name(), name);
    EXPECT_EQ(timers.Find(name), &timers[i]);
  }
  EXPECT_EQ(timers.Find("Timer6"), nullptr);
}

TEST(PlantTimers, RefusedStartFailsAndStopsTheTimersStartedBeforeIt) {
  for (int refused = 1; refused <= 5; ++refused) {
    SCOPED_TRACE(refused);
    WatchedClock clock;
    NoFailures errors;
    clock.refuse_start = refused;
    std::vector<std::string> ran;
    PlainPlant plant;
    try {
      PlantTimers timers(clock, errors, plant.Objects().periods, NotingHandlers(ran));
      ADD_FAILURE() << "the timers were made";
    } catch (const EOutOfResources& error) {
      EXPECT_EQ(error.Message(), "Not enough timers available");
    }
    EXPECT_EQ(static_cast<int>(clock.starts.size()), refused) << "nothing started after it";
    EXPECT_EQ(clock.stops, refused - 1);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_FALSE(clock.RunNext());
    EXPECT_TRUE(ran.empty());
  }
}

// Notes the runs it is told of, and the failures, into the same list as the handlers.
class NotingObserver : public RunObserver {
 public:
  explicit NotingObserver(std::vector<std::string>& seen) : seen_(seen) {}
  void BeforeRun(std::size_t task) override { seen_.push_back("before " + std::to_string(task)); }
  void RunFailed(std::size_t task, const std::exception_ptr& error) override {
    try {
      // An exception_ptr can be read only by throwing it again. The catch covers Exception and its
      // descendants; another type would escape from here.
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      seen_.push_back("failed " + std::to_string(task) + " " + e.Message());
    }
  }

 private:
  std::vector<std::string>& seen_;
};

class NotingErrors : public ExceptionHandler {
 public:
  explicit NotingErrors(std::vector<std::string>& seen) : seen_(seen) {}
  void HandleException(TTimer& sender, const std::exception_ptr&) override {
    seen_.push_back("reported " + sender.Name());
  }

 private:
  std::vector<std::string>& seen_;
};

// The observer is told before each run and of a failure before it is reported, and watching
// changes neither which runs come nor when: the clock's starts and the run order stay the same.
TEST(PlantTimers, AnObserverSeesEveryRunWithoutChangingThem) {
  auto run = [](bool observed) {
    WatchedClock clock;
    std::vector<std::string> seen;
    NotingErrors errors(seen);
    NotingObserver observer(seen);
    PlantTimers::Handlers handlers = NotingHandlers(seen);
    handlers[1] = [&seen](TTimer& sender) {
      seen.push_back("1 " + sender.Name());
      throw EConvertError("bad");
    };
    PlainPlant plant;
    PlantTimers timers(clock, errors, plant.Objects().periods, std::move(handlers));
    if (observed) timers.AddObserver(&observer);
    clock.RunUntil(1200);
    timers.RemoveObserver(&observer);
    clock.RunUntil(1500);
    return std::make_pair(clock.starts, seen);
  };
  const auto [plain_starts, plain] = run(false);
  const auto [watched_starts, watched] = run(true);
  EXPECT_EQ(watched_starts, plain_starts);
  EXPECT_EQ(watched,
            (std::vector<std::string>{
                "before 0", "0 Timer1", "before 1", "1 Timer2", "failed 1 bad", "reported Timer2",
                "before 2", "2 Timer3", "before 4", "4 Timer5", "before 0", "0 Timer1", "before 1",
                "1 Timer2", "failed 1 bad", "reported Timer2", "2 Timer3", "0 Timer1"}));
  std::vector<std::string> unobserved;
  for (const std::string& line : watched) {
    if (!line.starts_with("before") && !line.starts_with("failed")) unobserved.push_back(line);
  }
  EXPECT_EQ(unobserved, plain);
}

// Several observers are told in the order they were added, each once however often it is added,
// and a removed one hears nothing more while the others go on.
TEST(PlantTimers, ObserversAreToldInTheOrderAdded) {
  class Tagged : public RunObserver {
   public:
    Tagged(std::string tag, std::vector<std::string>& seen) : tag_(std::move(tag)), seen_(seen) {}
    void BeforeRun(std::size_t task) override { Note("before", task); }
    void RunFailed(std::size_t task, const std::exception_ptr&) override { Note("failed", task); }
    void AfterRun(std::size_t task) override { Note("after", task); }

   private:
    void Note(const char* what, std::size_t task) {
      seen_.push_back(tag_ + " " + what + " " + std::to_string(task));
    }
    std::string tag_;
    std::vector<std::string>& seen_;
  };
  WatchedClock clock;
  std::vector<std::string> seen;
  NotingErrors errors(seen);
  PlantTimers::Handlers handlers;
  handlers[0] = [&seen](TTimer&) { seen.push_back("run 0"); };
  handlers[1] = [](TTimer&) { throw EConvertError("bad"); };
  PlainPlant plant;
  PlantTimers timers(clock, errors, plant.Objects().periods, std::move(handlers));
  Tagged a("a", seen);
  Tagged b("b", seen);
  timers.AddObserver(&a);
  timers.AddObserver(&b);
  timers.AddObserver(&a);
  timers.AddObserver(nullptr);
  clock.RunUntil(700);
  EXPECT_EQ(seen, (std::vector<std::string>{"a before 0", "b before 0", "run 0", "a after 0",
                                            "b after 0", "a before 1", "b before 1", "a failed 1",
                                            "b failed 1", "reported Timer2"}));
  seen.clear();
  timers.RemoveObserver(&a);
  clock.RunUntil(1200);
  EXPECT_EQ(seen, (std::vector<std::string>{"b before 0", "run 0", "b after 0", "b before 1",
                                            "b failed 1", "reported Timer2"}));
}

// Timer1..Timer3 follow the periods their rules request: a different period restarts the
// countdown from the request, an equal one changes nothing, and a restart the system refuses is
// reported as the run's failure with the period stored all the same.
TEST(PlantTimers, TheControllersTimersFollowTheRequestedPeriods) {
  WatchedClock clock;
  std::vector<std::string> seen;
  NotingErrors errors(seen);
  PlainPlant plant;
  // Branch 1 opens; branches 2 and 3 stay shut and ask for their slow period once.
  plant.targets[0].SetText("25");
  plant.targets[1].SetText("-1000");
  plant.targets[2].SetText("-1000");
  PlantTimers timers(clock, errors, plant.Objects().periods, PlantTimers::Rules(plant.Objects()));
  clock.RunUntil(2000);
  clock.starts.clear();
  while (plant.valves[0].Progress() < 51) clock.RunNext();
  const std::uint64_t passed = clock.Now();
  EXPECT_EQ(timers[0].Interval(), 1500u);
  EXPECT_EQ(plant.periods[0].Interval(), 1500u);
  EXPECT_EQ(clock.starts, std::vector<std::string>{"Timer1 1500"})
      << "equal requests restart nothing";
  clock.RunUntil(passed + 1499);
  EXPECT_EQ(plant.valves[0].Progress(), 51);
  clock.RunUntil(passed + 1500);
  EXPECT_EQ(plant.valves[0].Progress(), 52);

  // The system has no timer left when branch 1 next asks for its fast period.
  plant.targets[0].SetText("-100");
  clock.refuse_start = static_cast<int>(clock.starts.size()) + 1;
  clock.RunUntil(passed + 3000);
  EXPECT_EQ(plant.valves[0].Progress(), 51) << "the opening written before the request stays";
  EXPECT_EQ(plant.periods[0].Interval(), 500u);
  EXPECT_EQ(timers[0].Interval(), 500u);
  EXPECT_FALSE(timers[0].Running());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "reported Timer1"), 1);
}

}  // namespace

}  // namespace jtx
