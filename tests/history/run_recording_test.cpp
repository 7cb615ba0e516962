#include "history/run_recording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "history/recorder.h"
#include "support/virtual_plant.h"
#include "tasks/virtual_clock.h"

namespace jtx {
namespace {

// Second S holds the plant after everything made at or before S * 1000 ms: a target typed at
// that very millisecond shows in S and not in S - 1, whether the runs of that millisecond or a
// reader's catching up came first; one typed after a whole second, before any run, does not
// show in that second either. The recording's moment is the millisecond it last recorded at.
TEST(RunRecording, ASecondHoldsEverythingMadeUpToItsMillisecond) {
  struct Case {
    const char* what;
    std::uint64_t typed_at;
    bool catch_up_first;  // a reader catches up at that millisecond just before it is typed
  };
  const Case cases[] = {
      {"typed on a whole second, after its runs", 5000, false},
      {"typed on a whole second a reader has caught up to", 5000, true},
      {"typed just after a whole second, before the next run", 4050, false},
      {"typed between two runs a reader has caught up to", 4250, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::VirtualPlant run;
    PlantRecorder recorder;
    RunRecording recording(recorder, run.objects, [&run] { return run.clock.Now(); });
    run.Timers().AddObserver(&recording);

    run.clock.RunUntil(c.typed_at);
    if (c.catch_up_first) {
      EXPECT_EQ(recording.CatchUp(), c.typed_at);
      EXPECT_EQ(recording.Moment(), c.typed_at);
      // Only the seconds whose millisecond has passed.
      EXPECT_EQ(recorder.NextSecond(), (c.typed_at + 999) / 1000);
    }
    run.plant.targets[0].SetText("23");
    EXPECT_EQ(recording.Moment(), c.typed_at);
    run.clock.RunUntil(8000);
    // The last event was the run at 8000 ms.
    EXPECT_EQ(recording.Moment(), 8000u);
    EXPECT_EQ(recording.CatchUp(), 8000u);
    EXPECT_EQ(recorder.NextSecond(), 8u);
    run.Timers().RemoveObserver(&recording);

    RecordedRow row;
    const std::uint64_t first = (c.typed_at + 999) / 1000;  // the first second at or after it
    recorder.ReadSecond(first - 1, row);
    EXPECT_EQ(row.row.targets[0], "20");
    recorder.ReadSecond(first, row);
    EXPECT_EQ(row.row.targets[0], "23");
  }
}

// Catching up at exactly S * 1000 ms leaves second S to what may still come in that
// millisecond; a moment later it is recorded.
TEST(RunRecording, CatchingUpOnAWholeSecondLeavesItOpen) {
  testing::VirtualPlant run;
  PlantRecorder recorder;
  std::uint64_t now = 0;
  RunRecording recording(recorder, run.objects, [&now] { return now; });
  for (const std::uint64_t t : {0u, 1u, 999u, 1000u, 1001u, 7000u}) {
    now = t;
    EXPECT_EQ(recording.CatchUp(), t);
    EXPECT_EQ(recording.Moment(), t);
    EXPECT_EQ(recorder.NextSecond(), (t + 999) / 1000) << t;
  }
  recording.Before(9000);
  EXPECT_EQ(recording.Moment(), 9000u);
  EXPECT_EQ(recorder.NextSecond(), 9u);
}

}  // namespace
}  // namespace jtx
