#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measures/fault_tokens.h"
#include "plant/extended.h"
#include "plant/numbers.h"
#include "plant/target.h"
#include "rows/row.h"

namespace jtx {

// Where a temperature lies against a target, as the valve controller sees it: below, it opens;
// above, it closes; in the band it holds the valve.
enum class BandSide { kBelow, kIn, kAbove };

// The temperatures the valve controller holds for a target that is a number. It compares the
// target with the temperature truncated toward zero, T: a whole target t is held while T = t,
// that is in [t, t + 1) for t >= 1, (-1, 1) for 0 and (t - 1, t] for t <= -1. A target with a
// fraction never equals T, so nothing is held: the valve opens below one whole temperature s and
// closes beyond it (s is the target rounded away from zero: 21.5 opens below 22 and closes from
// 22 on; -5.5 opens up to -6 and closes above it); its band is the one temperature s.
struct TargetBand {
  Extended low = 0;
  Extended high = 0;
  bool low_closed = true;  // `low` itself is in the band
  bool high_closed = false;
  bool whole = true;  // of a whole target; else the band is the temperature low == high

  bool operator==(const TargetBand&) const = default;
};
[[nodiscard]] TargetBand BandOf(Extended target);

// How far `temperature` lies from the band's nearer end; 0 within it (its ends included).
[[nodiscard]] Extended DistanceFromBand(const TargetBand& band, Extended temperature);

// The side of the band a branch's offset lies on for `reading`, a number, exactly as the
// controller decides it.
[[nodiscard]] BandSide SideOf(const TargetReading& reading, double offset);

// A few distinct texts of a span (the reports, the faults' tokens), each kept to its first bytes;
// whether more were left out.
class KeptTexts {
 public:
  explicit KeptTexts(std::size_t most = 3) : most_(most) {}
  void Add(std::string_view text);
  void Merge(const KeptTexts& other);
  const std::vector<std::string>& Texts() const { return texts_; }
  bool More() const { return more_; }

  static constexpr std::size_t kKeptBytes = 1024;

 private:
  bool Has(std::size_t hash) const;
  std::size_t most_;
  std::vector<std::string> texts_;
  std::vector<std::size_t> hashes_;  // of each whole text, which a kept one may be cut from
  bool more_ = false;
};

// What a branch's valve loop did over a stretch of plant time (a span, or the whole run).
// Every row's values hold until the next row's time (the plant changes only at its tasks' runs,
// so this is exact for rows of every run and for samples at least as dense as the changes); the
// last row ends the stretch. Integrals are kept over milliseconds, read in seconds.
struct BranchTotals {
  std::uint64_t duration_ms = 0;
  std::uint64_t no_target_ms = 0;  // while the target text is not a number
  // |temperature - target| and its square, and the same of the distance from the band, over the
  // time with a target that is a number.
  Extended abs_error_ms = 0;
  Extended square_error_ms = 0;
  Extended band_error_ms = 0;
  Extended band_square_error_ms = 0;
  std::uint64_t travel = 0;     // sum of |change of the opening| between rows, %
  std::uint64_t reversals = 0;  // changes against the direction of the change before
  std::uint64_t closed_ms = 0;  // at 0 %
  std::uint64_t open_ms = 0;    // at 100 %
  std::uint64_t runs = 0;       // the controller's rows (rows per run) or every sample
  std::uint64_t failed = 0;     // of those, with a failed run's report of this branch
  KeptTexts reports{3};
  KeptTexts faults{16};  // tokens active at any time

  std::uint64_t TargetMs() const { return duration_ms - no_target_ms; }
  Extended Iae() const { return abs_error_ms / 1000; }  // °C·s
  Extended Ise() const { return square_error_ms / 1000; }
  Extended BandIae() const { return band_error_ms / 1000; }
  Extended BandIse() const { return band_square_error_ms / 1000; }
  std::optional<Extended> MeanAbsError() const;  // °C; none without time with a target
  std::optional<Extended> MeanBandError() const;
  std::optional<Extended> FailedShare() const;  // %; none without runs
};

// The swing that remains once a span has settled: from the settling time to the span's end.
struct Swing {
  Extended low = 0;
  Extended high = 0;
  // The mean time between its successive peaks (a temperature above the different one before
  // it and the different one after it, timed at its first row), from two peaks on.
  std::optional<Extended> period_ms;
};

// A span: from a row whose target text differs from the row before (the run's first row begins
// the first span) to the next span's first row, or the run's last row. Times are after its start.
struct SpanMeasures {
  std::size_t number = 1;  // 1 for the run's first span
  std::uint64_t from_ms = 0;
  std::uint64_t to_ms = 0;
  std::string target;              // its first bytes
  std::optional<TargetBand> band;  // none when the text is not a number
  BandSide start = BandSide::kIn;  // where the span's first row lies
  // The first row in the band or beyond it from where the span began; none: never.
  std::optional<std::uint64_t> reached_ms;
  // The first row from which on the temperature stays within the tolerance of the band up to
  // the span's end, for longer than any stretch within it before that ended; none: the span
  // ends outside it, or it ends before the last stretch has outlasted the others.
  std::optional<std::uint64_t> settled_ms;
  // The largest distance beyond the band on the side away from where the span began (either side
  // for a span that began in the band), the temperature there, and its first row.
  Extended overshoot = 0;
  std::optional<Extended> peak;
  std::optional<std::uint64_t> peak_ms;
  std::optional<Swing> swing;  // once settled
  BranchTotals totals;
};

struct BranchMeasures {
  BranchTotals run;
  std::vector<SpanMeasures> spans;  // the newest ones kept, oldest first
  std::size_t span_count = 0;       // all of the run's spans
};

struct PumpMeasures {
  std::uint64_t duration_ms = 0;
  // A start is a row in which a pump runs (its stopped picture hidden) after one in which it did
  // not.
  std::array<std::uint64_t, 3> starts{};
  std::array<std::uint64_t, 3> running_ms{};
  Extended flow_ms = 0;  // the flow (%) over the time it is shown
  std::uint64_t flow_shown_ms = 0;
  KeptTexts faults{8};

  std::optional<Extended> MeanFlow() const;  // %; none before the flow is first shown
};

struct RunMeasures {
  std::size_t rows = 0;
  bool sampled = true;  // every row a sample
  std::uint64_t from_ms = 0;
  std::uint64_t to_ms = 0;
  std::array<BranchMeasures, 3> branches;
  PumpMeasures pumps;
};

struct MeasureSettings {
  DecimalSeparator separator = U'.';  // of the target texts
  // How far from the band, in °C, a settled temperature may go. The default takes the
  // controller's own sawtooth (the temperature passes a band's end by a few hundredths before
  // the valve's turn tells) for settled, and the first overshoot of a step for not.
  Extended tolerance = 0.1L;
  std::size_t kept_spans = 10000;  // a branch's newest spans kept in detail
};

// Measures a run from its rows, one at a time, holding nothing per row: what it keeps grows with
// the spans (up to `kept_spans` of them), never with the rows. Rows must come in time order, with
// their target texts.
class RunMeasurer {
 public:
  explicit RunMeasurer(MeasureSettings settings = {});

  // The next row, with its faults columns where the run has them. False when the faults columns
  // cannot be read or the row goes back in time (Error() says what is wrong); nothing of the row
  // counts then.
  [[nodiscard]] bool Add(const PlantRow& row, const RowFaults* faults = nullptr);
  const std::string& Error() const { return error_; }

  // The measures of the rows so far; the measurer goes on with the next row as before.
  [[nodiscard]] RunMeasures Result() const;

 private:
  struct SpanState {
    SpanMeasures m;
    // The stretch within the tolerance that goes on to now, and its swing's figures.
    std::optional<std::uint64_t> inside_since;
    std::optional<std::uint64_t> longest_inside;  // of the stretches that ended
    Extended inside_low = 0;
    Extended inside_high = 0;
    std::size_t peaks = 0;
    std::uint64_t first_peak = 0;
    std::uint64_t last_peak = 0;
    // The temperatures the span went through, each change kept: the one before the present one,
    // and the present one since its first row.
    std::optional<Extended> before;
    Extended present = 0;
    std::uint64_t present_since = 0;
  };
  // What a row shows of a branch, for the time until the next row.
  struct Point {
    bool number = false;
    Extended temperature = 0;
    BandSide side = BandSide::kIn;
    Extended abs_error = 0;
    Extended band_error = 0;
    std::int32_t opening = 0;
  };
  struct Branch {
    TargetText target;
    std::uint64_t held_ms = 0;  // the point's errors not yet added to the span's
    bool number = false;
    TargetBand band;
    std::uint64_t offset_bits = 0;
    std::uint64_t target_version = ~std::uint64_t{0};
    Point point;              // of the row before
    int direction = 0;        // of the last change of the opening
    std::string last_target;  // the text of the row before, which a sample's report may name
    std::string faults_text;
    std::vector<std::string> faults_tokens;
    BranchTotals run;
    SpanState span;
    std::deque<SpanMeasures> spans;
    std::size_t span_count = 0;
  };

  void Integrate(std::uint64_t ms);
  // The errors of `p` held for `ms` more.
  static void AddHeld(BranchTotals& t, const Point& p, std::uint64_t ms);
  void Flush(Branch& b);
  void StartSpan(Branch& b, const PlantRow& row, std::size_t index);
  // Returns whether the row begins a span of the branch.
  bool Observe(Branch& b, const PlantRow& row, std::size_t index);
  // The point of the branch's offset; whether it changed.
  bool Look(Branch& b, double offset);
  // The measures of a span that ends at `to_ms`.
  SpanMeasures Finished(const SpanState& span, std::uint64_t to_ms) const;

  MeasureSettings settings_;
  std::array<Branch, 3> branches_;
  PumpMeasures pumps_;
  std::array<bool, 3> running_{};
  std::string flow_text_;
  std::optional<std::int32_t> flow_;
  std::string pump_faults_text_;
  std::vector<std::string> pump_faults_tokens_;
  std::size_t rows_ = 0;
  bool sampled_ = true;
  std::uint64_t first_ms_ = 0;
  std::uint64_t last_ms_ = 0;
  std::string error_;
};

}  // namespace jtx
