#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "history/block_ring.h"
#include "history/text_track.h"
#include "plant/faults.h"
#include "plant/plant.h"
#include "rows/row.h"
#include "series/trend_values.h"

namespace jtx {

// How much the recorder keeps. The defaults keep a day at one second and 30 days at one minute.
struct RecorderLimits {
  std::uint32_t seconds = 24 * 3600;
  std::uint32_t minutes = 30 * 24 * 60;  // must reach further back than the seconds
  std::uint32_t seconds_per_block = 900;
  std::uint32_t minutes_per_block = 240;
  std::uint32_t target_texts = 1024;  // per branch, and per fault column
  std::uint32_t report_texts = 512;
  std::uint32_t text_bytes = 64 * 1024;  // per branch, and for the reports
  std::uint32_t longest_text = 16 * 1024;
  std::uint32_t odd_values = 4096;  // values the compact form cannot hold
  std::uint32_t marks = 1024;       // within `text_bytes`, each at most `longest_text`
};

// A row read back from the record; its texts point into it and into the record, and stay valid
// until the record changes.
struct RecordedRow {
  RecordedRow() = default;
  RecordedRow(const RecordedRow&) = delete;
  RecordedRow& operator=(const RecordedRow&) = delete;

  PlantRow row;
  std::array<double, 3> target_values{};  // NaN when not a number, or no longer known
  std::array<bool, 3> failed{};           // a run of the branch's valve controller failed
  std::int32_t valve_total = 0;
  std::array<WholeTextBuffer, 3> readout_text{};
  WholeTextBuffer flow_text{};
  std::array<bool, 3> sensor_faulty{};  // a sensor fault of the branch is on
};

// A fault or disturbance on from one second to another, or a valve driven from outside, as the
// record shows it: it begins at the first second that shows it, and ends at the first that no
// longer does, or at one that shows another magnitude, where the next span begins.
struct FaultSpan {
  std::optional<FaultKind> kind;  // none: the branch's valve is driven from outside
  std::size_t index = 0;          // branch or pump 0..2
  double magnitude = 0;           // 0 for a kind without one
  std::uint64_t from_ms = 0;
  std::optional<std::uint64_t> to_ms;  // none while it is still on

  bool External() const { return !kind; }
  bool operator==(const FaultSpan&) const = default;
};

// The plant's history, sampled once a second of plant time from 0: second s holds the plant as
// it stands after every run due at or before s * 1000 ms, like `jtx-topeni-sim --sample 1000`;
// its report is the last failed run's since the second before. The newest day is kept at one
// second, 30 days at one minute (lowest, highest and last value of each minute; minute m ends at
// second 60 m, so its last values are those of `--sample 60000`).
//
// Memory is bounded (MaxBytes) and grows in blocks as time passes; recording a second allocates
// nothing. Each second takes 12 bytes: the openings, the valve total and a few flags as they are,
// and each offset as the opening the temperature model ran at since the second before, which
// gives the exact double back from the minute before (the model is deterministic); what does not
// fit that form (two model runs within a second, say) is kept aside exactly. Target and report
// texts are kept as their changes (TextTrack); a target text that has dropped out reads "…".
//
// A plant with faults or outside control (PlantObjects::faults or ::outside set at a sample)
// has its fault columns kept as well, from that sample on: their texts as their changes, and in
// 26 bytes a second and 56 a minute of their own the temperature each controller saw, exactly,
// and the pumps as their faults leave them apart from the valve total. A plain plant's record
// has none of that storage. A heat load's offsets do not fit the compact form and are kept
// aside, so that while one is on the seconds reach back only as far as those values do.
class PlantRecorder : public TrendSource {
 public:
  explicit PlantRecorder(const RecorderLimits& limits = {});
  ~PlantRecorder() override;
  PlantRecorder(const PlantRecorder&) = delete;
  PlantRecorder& operator=(const PlantRecorder&) = delete;

  // Records, from the plant as it stands, every second s not yet recorded with s * 1000 < t_ms:
  // to be called before anything changes the plant at t_ms (a run, a typed target).
  void RecordBefore(const PlantObjects& plant, std::uint64_t t_ms);
  // The same for every s with s * 1000 <= t_ms: nothing more is to happen at or before t_ms.
  void RecordThrough(const PlantObjects& plant, std::uint64_t t_ms);
  // A run of task `task` (an index of kPlantTasks) failed with this report; it counts for the
  // next second to be recorded.
  void RunFailed(std::size_t task, std::string_view report);

  // Seconds 0 .. NextSecond() - 1 have been recorded.
  std::uint64_t NextSecond() const { return seconds_.End(); }
  // The oldest second kept at one second, and the oldest minute kept.
  std::uint64_t FirstSecond() const;
  std::uint64_t FirstMinute() const { return minutes_.First(); }
  // The newest minute, still filling up unless its last second 60 m has been recorded.
  std::optional<std::uint64_t> NewestMinute() const;

  // Second s, FirstSecond() <= s < NextSecond(); task "sample".
  void ReadSecond(std::uint64_t s, RecordedRow& out) const;
  // Minute m, FirstMinute() <= m <= NewestMinute(): its last second, with the last report of it.
  void ReadMinute(std::uint64_t m, RecordedRow& out) const;
  // The rows of [from_ms, to_ms] in time order: every second when all of it is kept at one
  // second, else every minute.
  void Rows(std::uint64_t from_ms, std::uint64_t to_ms,
            const std::function<void(const RecordedRow&)>& row) const;

  // Whether the record keeps the fault columns (so an export writes them): since a sample of a
  // plant with faults or outside control. Rows before it have none on and nothing seen.
  bool CarriesFaults() const;
  // The spans that overlap [from_ms, to_ms], by their beginning, at one second. They are derived
  // from the fault texts kept, which reach as far back as their bound lets them, apart from the
  // seconds: a span that began before the oldest text kept begins at that text's second.
  std::vector<FaultSpan> FaultSpans(std::uint64_t from_ms, std::uint64_t to_ms) const;

  // Notes an event where it happened ("valve_stuck 2 on"), for the trend windows. Marks come in
  // time order: false, and nothing is kept, for one before the newest. The oldest go first.
  // `branch` 0..2 is the branch it concerns; none: the whole plant.
  bool NoteMark(std::uint64_t t_ms, std::string_view label,
                std::optional<std::size_t> branch = std::nullopt);
  // The marks of [from_ms, to_ms], oldest first.
  using MarkVisitor = std::function<void(std::uint64_t t_ms, std::string_view label,
                                         std::optional<std::size_t> branch)>;
  void Marks(std::uint64_t from_ms, std::uint64_t to_ms, const MarkVisitor& mark) const;

  std::optional<std::pair<std::uint64_t, std::uint64_t>> Span() const override;
  void Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const override;

  // What the record takes now, and the most it can ever take: the storage of the fault columns
  // and of the marks counts from the moment the record first has them.
  std::size_t Bytes() const;
  std::size_t MaxBytes() const;

 private:
  // One second: 12 bytes.
  struct SecondRecord {
    std::array<std::uint8_t, 3> openings;
    std::array<std::uint8_t, 3> offset_codes;
    std::uint16_t staging;  // the valve total, kFlowBlank while the flow shows its blank
    std::uint16_t flags;
    std::uint16_t report;  // the short serial of the last failed run's report, 0 for none
  };
  // One minute: 58 bytes.
  struct MinuteRecord {
    std::array<std::array<std::uint16_t, 4>, 3> offsets;  // the last second's doubles, bitwise
    std::array<std::uint16_t, 3> below;  // lowest temperature under the last, 1/1000 K, rounded up
    std::array<std::uint16_t, 3> above;  // highest over the last
    std::array<std::uint16_t, 3> staging;  // lowest, highest and last valve total
    std::uint16_t flags;                   // of the last second; failures of any second
    std::uint16_t report;                  // the last report of the minute
    std::array<std::array<std::uint8_t, 3>, 3> openings;  // lowest, highest, last
    std::array<std::uint8_t, 3> pump1;                    // lowest, highest, last
  };
  // A value the compact form cannot hold, kept as it is.
  struct OddValue {
    std::uint64_t bits;
    std::uint32_t second;
    std::uint8_t field;
  };
  // What a minute still filling up has seen so far.
  struct OpenMinute {
    std::array<long double, 3> low;
    std::array<long double, 3> high;
    std::array<std::uint8_t, 3> opening_low;
    std::array<std::uint8_t, 3> opening_high;
    std::uint16_t staging_low;
    std::uint16_t staging_high;
    std::uint8_t pump1_low;
    std::uint8_t pump1_high;
    std::uint16_t failures;
    std::uint16_t report;
  };
  // What a plant with faults or outside control adds to a second: 26 bytes.
  struct FaultSecond {
    std::array<std::array<std::uint8_t, 8>, 3> seen;  // what each controller saw, bitwise
    std::uint8_t pump1;  // its speed; kPumpFromStaging where the staging (or a kept value) gives it
    std::uint8_t flags;  // kSensorFaulty << branch, kPumpOff << pump
  };
  // And to a minute: 56 bytes.
  struct FaultMinute {
    // What the controllers saw while a sensor fault was on, rounded outward; NaN where none was.
    std::array<float, 3> seen_low;
    std::array<float, 3> seen_high;
    FaultSecond last;                                  // the last second's, pump 1 from the minute
    std::array<std::array<std::uint8_t, 2>, 2> pumps;  // pumps 2 and 3: lowest, highest
    std::array<std::uint8_t, 2> flow;  // of the seconds that show one; kNoFlow for none
  };
  struct FaultRecord;
  // What a record has only once it needs it: the fault columns, the marks.
  struct Extra;
  // Decoded offsets, replayed second by second.
  struct Replay {
    std::uint64_t next = 0;  // the second the offsets are for, plus one
    std::array<double, 3> offsets{};
  };

  void Sample(const PlantObjects& plant);
  void KeepOdd(std::uint64_t second, std::uint8_t field, std::uint64_t bits);
  std::optional<std::uint64_t> FindOdd(std::uint64_t second, std::uint8_t field) const;
  void UpdateMinute(std::uint64_t second, const SecondRecord& record,
                    const std::array<double, 3>& offsets, std::int32_t pump1);

  // The offsets of second s, replaying from `replay` where it is already at or before s.
  void ReplayTo(std::uint64_t s, Replay& replay) const;
  // The fault columns of the second being sampled, for a plant with faults or outside control;
  // null for a plain plant (and for its record).
  FaultRecord* FaultsFor(const PlantObjects& plant, std::uint64_t second);
  static FaultSecond FaultSecondOf(const PlantObjects& plant);
  void SampleFaults(FaultRecord& faults, const PlantObjects& plant, std::uint64_t second,
                    const FaultSecond& fault);
  void FillRow(std::uint64_t t_ms, std::uint64_t second, const SecondRecord& record,
               const std::array<double, 3>& offsets, const FaultSecond* fault,
               RecordedRow& out) const;
  // What the pumps show for a total, with the pump faults of the second where it has some.
  static PumpStaging ExpectedPumps(std::int32_t total, const FaultSecond* fault);
  // The fault columns of second s, and of minute m; null where the record has none.
  const FaultSecond* FaultAt(std::uint64_t s) const;
  const FaultMinute* FaultOver(std::uint64_t m) const;
  // The fault columns of a plant with faults or outside control; null for a plain plant.
  const FaultRecord* Faults() const;
  Extra& TheExtra();
  TrendValues ValuesOf(const RecordedRow& row) const;

  RecorderLimits limits_;
  BlockRing<SecondRecord> seconds_;
  BlockRing<MinuteRecord> minutes_;
  BlockRing<OddValue> odd_;
  std::array<TextTrack, 3> targets_;
  TextTrack reports_;
  std::uint64_t seconds_valid_from_ = 0;  // raised when a kept-aside value drops out

  std::array<double, 3> last_offsets_{};
  OpenMinute open_{};
  std::uint16_t pending_report_ = 0;
  std::uint16_t pending_failures_ = 0;
  // One pointer, so that a plain plant's record takes what it did.
  std::unique_ptr<Extra> extra_;
};

}  // namespace jtx
