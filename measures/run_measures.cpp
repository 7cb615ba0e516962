/*
 * Turns a plant log, fed row by row in time order, into measures of how well each of three
 * branches held its target and how the pumps ran. A row's state holds until the next row, so each
 * new row first books the elapsed time on the state before it and only then replaces that state.
 * Each change of a branch's target text closes a span and opens another; totals gather in the
 * current span and are merged into the branch's run totals when it closes. Result works on copies,
 * so it can be asked for between rows.
 */
#include "measures/run_measures.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>

#include "plant/characters.h"

namespace jtx {
namespace {

// Gives 0 to 2 for "Timer1" to "Timer3", so "Timer2" gives 1. Anything else gives 3, which matches
// no branch index and must not be used as one.
std::size_t TaskBranch(std::string_view task) {
  if (task.size() == 6 && task.starts_with("Timer") && task[5] >= '1' && task[5] <= '3') {
    return static_cast<std::size_t>(task[5] - '1');
  }
  return 3;
}

// Whether `report` is the report of a failed run that read `text`.
bool Names(std::string_view report, std::string_view text) {
  // The length check makes the match exact: an opening quote, the whole text, then the tail. A
  // text that is only the beginning of the reported one does not match.
  constexpr std::string_view kTail = "' is not a valid floating point value.";
  return report.size() == text.size() + 1 + kTail.size() && report.front() == '\'' &&
         report.substr(1, text.size()) == text && report.ends_with(kTail);
}

// Every summed total has to be added here, or the run loses what its closed spans counted.
void Merge(BranchTotals& into, const BranchTotals& from) {
  into.duration_ms += from.duration_ms;
  into.no_target_ms += from.no_target_ms;
  into.abs_error_ms += from.abs_error_ms;
  into.square_error_ms += from.square_error_ms;
  into.band_error_ms += from.band_error_ms;
  into.band_square_error_ms += from.band_square_error_ms;
  into.travel += from.travel;
  into.reversals += from.reversals;
  into.closed_ms += from.closed_ms;
  into.open_ms += from.open_ms;
  into.runs += from.runs;
  into.failed += from.failed;
  into.reports.Merge(from.reports);
  into.faults.Merge(from.faults);
}

}  // namespace

TargetBand BandOf(Extended target) {
  if (target == std::floor(target)) {
    if (target >= 1) return {target, target + 1, true, false, true};
    if (target == 0) return {-1, 1, false, false, true};
    return {target - 1, target, false, true, true};
  }
  const Extended s = target > 0 ? std::ceil(target) : std::floor(target);
  return {s, s, true, true, false};
}

// Measures to the edges whether or not they belong to the band. At 22 with target 21 the distance
// is 0, though SideOf already says above.
Extended DistanceFromBand(const TargetBand& band, Extended temperature) {
  if (temperature < band.low) return band.low - temperature;
  if (temperature > band.high) return temperature - band.high;
  return 0;
}

// The order is that of the target against the temperature, so a positive one means the temperature
// is below. The three ways differ only in how large a temperature they can truncate.
BandSide SideOf(const TargetReading& reading, double offset) {
  int order = 0;
  if (offset > -0x1p62 && offset < 0x1p62) {
    order = reading.Against(TruncatedTemperature(offset));
  } else if (const auto whole = TryTrunc(TemperatureOf(offset))) {
    order = reading.Against(*whole);
  } else {
    // Beyond 64 bits every extended temperature is whole: it is its own truncation.
    const Extended t = TemperatureOf(offset);
    order = reading.Value() > t ? 1 : (reading.Value() < t ? -1 : 0);
  }
  return order > 0 ? BandSide::kBelow : (order < 0 ? BandSide::kAbove : BandSide::kIn);
}

bool KeptTexts::Has(std::size_t hash) const {
  return std::find(hashes_.begin(), hashes_.end(), hash) != hashes_.end();
}

// Entry i of hashes_ belongs to entry i of texts_, and both must grow together. The hash is taken
// of the full text before it is cut, so two long texts with the same beginning remain two entries.
// The duplicate check comes before the limit check, so a text already kept never sets more_.
void KeptTexts::Add(std::string_view text) {
  const std::size_t hash = std::hash<std::string_view>()(text);
  if (Has(hash)) return;
  if (texts_.size() == most_) {
    more_ = true;
    return;
  }
  // In the longer case text[kKeptBytes] exists, so stepping back from there never reads past the
  // end.
  if (text.size() <= kKeptBytes) {
    texts_.emplace_back(text);
  } else {
    // Cut where a character begins, and marked.
    std::size_t cut = kKeptBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    texts_.emplace_back(text.substr(0, cut));
    texts_.back() += "\u2026";
  }
  hashes_.push_back(hash);
}

// Uses the other's stored hashes rather than hashing its texts again, because a text cut short
// would hash differently from its full form.
void KeptTexts::Merge(const KeptTexts& other) {
  more_ = more_ || other.more_;
  for (std::size_t i = 0; i < other.texts_.size(); ++i) {
    if (Has(other.hashes_[i])) continue;
    if (texts_.size() == most_) {
      more_ = true;
      return;
    }
    texts_.push_back(other.texts_[i]);
    hashes_.push_back(other.hashes_[i]);
  }
}

std::optional<Extended> BranchTotals::MeanAbsError() const {
  // Without any such time there is no mean, and the division by zero is avoided. An error of 0.5
  // held for 2000 ms is stored as 1000, and 1000 / 2000 gives 0.5 back.
  if (TargetMs() == 0) return std::nullopt;
  return abs_error_ms / static_cast<Extended>(TargetMs());
}

std::optional<Extended> BranchTotals::MeanBandError() const {
  if (TargetMs() == 0) return std::nullopt;
  return band_error_ms / static_cast<Extended>(TargetMs());
}

std::optional<Extended> BranchTotals::FailedShare() const {
  if (runs == 0) return std::nullopt;
  // In percent: 3 failed of 40 runs gives 7.5.
  return 100 * static_cast<Extended>(failed) / static_cast<Extended>(runs);
}

std::optional<Extended> PumpMeasures::MeanFlow() const {
  if (flow_shown_ms == 0) return std::nullopt;
  // Weighted by time, and only over the time in which a flow could be read, so unreadable
  // stretches do not pull the mean towards 0.
  return flow_ms / static_cast<Extended>(flow_shown_ms);
}

RunMeasurer::RunMeasurer(MeasureSettings settings) : settings_(settings) {}

// Takes the next row, or returns false with error_ set. Both refusals come before any measure
// changes, so a refused row counts for nothing. Equal times are accepted and add no duration.
bool RunMeasurer::Add(const PlantRow& row, const RowFaults* faults) {
  if (rows_ != 0 && row.t_ms < last_ms_) {
    error_ = "t_ms " + std::to_string(row.t_ms) + " comes before the row above's " +
             std::to_string(last_ms_);
    return false;
  }
  // The faults columns are read whole before anything of the row counts.
  std::array<std::optional<std::vector<std::string>>, 4> tokens;
  if (faults != nullptr) {
    for (std::size_t i = 0; i < 4; ++i) {
      const bool pumps = i == 3;
      const std::string_view text = pumps ? faults->pumps : faults->branches[i];
      const std::string& before = pumps ? pump_faults_text_ : branches_[i].faults_text;
      // Unchanged text leaves tokens[i] empty, which below means "as before"; an engaged but empty
      // vector means the text changed and holds no faults.
      if (rows_ != 0 && SameText(text, before)) continue;
      std::vector<std::string>& read = tokens[i].emplace();
      const auto error = ReadFaultTokens(
          text, pumps, [&](const FaultToken& token) { read.emplace_back(token.text); });
      if (error) {
        error_ = (pumps ? std::string("pump_faults") : "faults" + std::to_string(i + 1)) +
                 " holds " + *error;
        return false;
      }
    }
  }

  if (rows_ == 0) {
    first_ms_ = row.t_ms;
  } else {
    // Must run before Observe and before the pump state is updated, because the elapsed time
    // belongs to the state of the row above.
    Integrate(row.t_ms - last_ms_);
  }
  const std::size_t task = TaskBranch(row.task);
  const bool sample = row.task == "sample";
  sampled_ = sampled_ && sample;
  // Which branch a failed run's report belongs to: the task of a row per run; in a sample, the
  // branch whose target text, in the row or the row above, the report names (the text may have
  // changed since), else every branch.
  std::array<bool, 3> failed{};
  if (!row.report.empty()) {
    // This has to be settled before Observe runs, since Observe overwrites last_target, which
    // still holds the text of the row above here.
    if (task < 3) {
      failed[task] = true;
    } else if (sample) {
      bool named = false;
      for (std::size_t i = 0; i < 3; ++i) {
        failed[i] = Names(row.report, row.targets[i]) ||
                    (rows_ != 0 && Names(row.report, branches_[i].last_target));
        named = named || failed[i];
      }
      if (!named) failed.fill(true);
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    Branch& b = branches_[i];
    const bool started = Observe(b, row, i);
    // Counted after Observe, so a run on the row that changes the target goes to the new span. A
    // sample row counts as one run for every branch.
    if (task == i || sample) {
      ++b.span.m.totals.runs;
      if (failed[i]) {
        ++b.span.m.totals.failed;
        b.span.m.totals.reports.Add(row.report);
      }
    }
    if (tokens[i]) {
      b.faults_text.assign(faults->branches[i]);
      b.faults_tokens = std::move(*tokens[i]);
    }
    // A new span starts with empty totals, so faults that were already showing are added again
    // even though their text did not change.
    if (tokens[i] || started) {
      for (const std::string& token : b.faults_tokens) b.span.m.totals.faults.Add(token);
    }
  }

  for (std::size_t i = 0; i < 3; ++i) {
    const bool running = !row.stopped[i];
    // A pump already running on the first row is not a start, as nothing shows when it began.
    if (rows_ != 0 && running && !running_[i]) ++pumps_.starts[i];
    running_[i] = running;
  }
  if (rows_ == 0 || !SameText(row.flow, flow_text_)) {
    flow_text_.assign(row.flow);
    std::int32_t flow = 0;
    const auto [end, error] =
        std::from_chars(row.flow.data(), row.flow.data() + row.flow.size(), flow);
    flow_.reset();
    // The whole text must be a number: "12" is read, "12 l" or an empty text leaves flow_ unset,
    // and time under it is not counted as flow time.
    if (!row.flow.empty() && error == std::errc() && end == row.flow.data() + row.flow.size()) {
      flow_ = flow;
    }
  }
  if (tokens[3]) {
    pump_faults_text_.assign(faults->pumps);
    pump_faults_tokens_ = std::move(*tokens[3]);
    for (const std::string& token : pump_faults_tokens_) pumps_.faults.Add(token);
  }
  ++rows_;
  last_ms_ = row.t_ms;
  return true;
}

// Adds a constant error over a stretch: 0.5 held for 2000 ms adds 1000 to the plain sum and 500 to
// the squared one.
void RunMeasurer::AddHeld(BranchTotals& t, const Point& p, std::uint64_t ms) {
  if (ms == 0) return;
  const auto held = static_cast<Extended>(ms);
  t.abs_error_ms += p.abs_error * held;
  t.square_error_ms += p.abs_error * p.abs_error * held;
  t.band_error_ms += p.band_error * held;
  t.band_square_error_ms += p.band_error * p.band_error * held;
}

// Must be called before the point or the span is replaced, or the held time would be weighted with
// the wrong error or land in the wrong span.
void RunMeasurer::Flush(Branch& b) {
  AddHeld(b.span.m.totals, b.point, b.held_ms);
  b.held_ms = 0;
}

// The rows before hold for `ms` more.
void RunMeasurer::Integrate(std::uint64_t ms) {
  if (ms == 0) return;
  const auto span = static_cast<Extended>(ms);
  for (Branch& b : branches_) {
    const Point& p = b.point;
    BranchTotals& t = b.span.m.totals;
    t.duration_ms += ms;
    // The errors only once the point changes: most rows repeat the temperature before.
    if (p.number) {
      b.held_ms += ms;
    } else {
      t.no_target_ms += ms;
    }
    if (p.opening == 0) t.closed_ms += ms;
    if (p.opening == 100) t.open_ms += ms;
  }
  pumps_.duration_ms += ms;
  for (std::size_t i = 0; i < 3; ++i) {
    if (running_[i]) pumps_.running_ms[i] += ms;
  }
  if (flow_) {
    pumps_.flow_ms += static_cast<Extended>(*flow_) * span;
    pumps_.flow_shown_ms += ms;
  }
}

// Brings the point up to date and returns whether anything changed. Bits are compared rather than
// values, so a repeated NaN also counts as a repeat.
bool RunMeasurer::Look(Branch& b, double offset) {
  const auto bits = std::bit_cast<std::uint64_t>(offset);
  // The temperature changes only at the model's runs, most rows repeat it.
  if (bits == b.offset_bits && b.target_version == b.target.Version()) return false;
  Flush(b);
  b.offset_bits = bits;
  b.target_version = b.target.Version();
  Point& p = b.point;
  p.temperature = TemperatureOf(offset);
  p.number = b.number;
  // Without a number the side and errors keep old values; p.number keeps them from being used.
  if (!b.number) return true;
  const TargetReading& reading = b.target.Reading(settings_.separator);
  p.side = SideOf(reading, offset);
  p.abs_error = std::fabs(p.temperature - reading.Value());
  p.band_error = DistanceFromBand(b.band, p.temperature);
  return true;
}

void RunMeasurer::StartSpan(Branch& b, const PlantRow& row, std::size_t index) {
  b.target.SetText(row.targets[index]);
  const TargetReading& reading = b.target.Reading(settings_.separator);
  b.number = reading.IsNumber();
  if (b.number) b.band = BandOf(reading.Value());
  // A marker that forces the next Look to compute the point afresh, even when the temperature did
  // not move with the target.
  b.target_version = ~std::uint64_t{0};

  SpanState span;
  span.m.number = ++b.span_count;
  span.m.from_ms = row.t_ms;
  // A list of one, used for its cutting and marking of long texts.
  KeptTexts target(1);
  target.Add(row.targets[index]);
  span.m.target = target.Texts().front();
  if (b.number) span.m.band = b.band;
  b.span = std::move(span);
}

// Moves one branch on to the row and returns whether the row opened a span. The order matters: the
// old span is closed with its held time, the new one opened, and only then is the point
// recomputed.
bool RunMeasurer::Observe(Branch& b, const PlantRow& row, std::size_t index) {
  const bool first = rows_ == 0;
  const bool changed = first || !SameText(row.targets[index], b.target.Text());
  if (changed && !first) {
    Flush(b);
    Merge(b.run, b.span.m.totals);
    b.spans.push_back(Finished(b.span, row.t_ms));
    // The current span takes one of the kept places: with kept_spans 3, at most two closed ones
    // stay. A dropped span still counts in the run, having been merged above.
    if (b.spans.size() >= std::max<std::size_t>(settings_.kept_spans, 1)) b.spans.pop_front();
  }
  const std::int32_t opening_before = b.point.opening;
  if (changed) StartSpan(b, row, index);
  const bool moved = Look(b, row.offsets[index]);
  b.point.opening = row.openings[index];
  SpanState& s = b.span;
  SpanMeasures& m = s.m;

  if (!first) {
    // The direction outlives the span, so a turn on the row that changes the target counts as a
    // reversal in the new span.
    const std::int64_t change = std::int64_t{row.openings[index]} - opening_before;
    if (change != 0) {
      m.totals.travel += static_cast<std::uint64_t>(change < 0 ? -change : change);
      const int direction = change > 0 ? 1 : -1;
      if (b.direction != 0 && direction != b.direction) ++m.totals.reversals;
      b.direction = direction;
    }
  }
  if (changed || !SameText(b.last_target, row.targets[index])) {
    b.last_target.assign(row.targets[index]);
  }
  // A row that repeats the point before changes nothing of what follows.
  if (!b.number || !moved) return changed;

  const Point& p = b.point;
  const std::uint64_t t = row.t_ms - m.from_ms;
  if (changed) m.start = p.side;
  // A span that starts in the band has reached it at 0. Otherwise any change of side will do,
  // because a temperature can jump across the band between two rows, and a fractional target has
  // no inside at all.
  if (!m.reached_ms && (m.start == BandSide::kIn || p.side != m.start)) m.reached_ms = t;
  // How far the temperature went past the far edge, seen from where it started. From below with a
  // band of 21 to 22, 22.5 is an excess of 0.5, while 20 gives a negative one and is ignored. A
  // span that started inside counts both directions.
  const Extended excess = m.start == BandSide::kBelow   ? p.temperature - m.band->high
                          : m.start == BandSide::kAbove ? m.band->low - p.temperature
                                                        : p.band_error;
  if (excess > m.overshoot) {
    m.overshoot = excess;
    m.peak = p.temperature;
    m.peak_ms = t;
  }
  // A new stretch within the tolerance resets its low, high and peaks, so the swing describes the
  // latest stretch alone.
  if (p.band_error <= settings_.tolerance) {
    if (!s.inside_since) {
      s.inside_since = t;
      s.inside_low = s.inside_high = p.temperature;
      s.peaks = 0;
    } else {
      s.inside_low = std::min(s.inside_low, p.temperature);
      s.inside_high = std::max(s.inside_high, p.temperature);
    }
  } else if (s.inside_since) {
    s.longest_inside = std::max(s.longest_inside.value_or(0), t - *s.inside_since);
    s.inside_since.reset();
  }
  if (changed) {
    s.present = p.temperature;
    s.present_since = t;
  } else if (p.temperature != s.present) {
    // A peak shows only once the temperature falls again: 20, 21, 20 makes 21 a peak, dated to the
    // row where 21 first appeared. It must have begun within the current stretch, so the approach
    // to the band is left out.
    if (s.before && s.present > *s.before && s.present > p.temperature && s.inside_since &&
        s.present_since >= *s.inside_since) {
      if (s.peaks == 0) s.first_peak = s.present_since;
      s.last_peak = s.present_since;
      ++s.peaks;
    }
    s.before = s.present;
    s.present = p.temperature;
    s.present_since = t;
  }
  return changed;
}

SpanMeasures RunMeasurer::Finished(const SpanState& span, std::uint64_t to_ms) const {
  SpanMeasures m = span.m;
  m.to_ms = to_ms;
  // A last stretch no longer than one before it that ended may end as that one did: the span
  // ended before it could tell.
  if (span.inside_since &&
      (!span.longest_inside || to_ms - m.from_ms - *span.inside_since > *span.longest_inside)) {
    // With an earlier stretch of 40 s, a final one of 30 s or exactly 40 s does not count as
    // settled.
    m.settled_ms = span.inside_since;
    Swing swing;
    swing.low = span.inside_low;
    swing.high = span.inside_high;
    if (span.peaks >= 2) {
      // Peaks enclose one period fewer than their number: at 1000, 3000 and 5000 ms the period is
      // 4000 / 2 = 2000 ms.
      swing.period_ms = static_cast<Extended>(span.last_peak - span.first_peak) /
                        static_cast<Extended>(span.peaks - 1);
    }
    m.swing = swing;
  }
  return m;
}

RunMeasures RunMeasurer::Result() const {
  RunMeasures r;
  r.rows = rows_;
  r.sampled = sampled_ && rows_ != 0;
  r.from_ms = first_ms_;
  r.to_ms = last_ms_;
  r.pumps = pumps_;
  if (rows_ == 0) return r;
  for (std::size_t i = 0; i < 3; ++i) {
    const Branch& b = branches_[i];
    BranchMeasures& out = r.branches[i];
    // The open span is closed on a copy, with the time not yet flushed added there, so later rows
    // can go on from the untouched original. It ends at the last row, whose own state has lasted
    // no time yet.
    SpanState now = b.span;
    AddHeld(now.m.totals, b.point, b.held_ms);
    out.run = b.run;
    Merge(out.run, now.m.totals);
    out.spans.assign(b.spans.begin(), b.spans.end());
    out.spans.push_back(Finished(now, last_ms_));
    out.span_count = b.span_count;
  }
  return r;
}

}  // namespace jtx
