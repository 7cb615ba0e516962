#include "history/recorder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "plant/numbers.h"

namespace jtx {
namespace {

constexpr std::uint8_t kSameOffset = 101;  // no model run since the second before
constexpr std::uint8_t kOddOffset = 255;   // kept aside
constexpr std::uint16_t kFlowBlank = 0x8000;
constexpr std::uint16_t kTotalMask = 0x7FFF;

// SecondRecord::flags and MinuteRecord::flags.
constexpr std::uint16_t kReadoutBlank = 1 << 0;  // << branch
constexpr std::uint16_t kIntervalSlow = 1 << 3;  // << branch
constexpr std::uint16_t kFailed = 1 << 6;        // << task, for the valve controllers
constexpr std::uint16_t kOtherFailed = 1 << 9;   // the temperature model or the pump staging
constexpr std::uint16_t kHasOdd = 1 << 10;
constexpr std::uint16_t kFailures = 0x7 * kFailed | kOtherFailed;

// OddValue::field
constexpr std::uint8_t kOddOffsetField = 0;     // + branch
constexpr std::uint8_t kOddOpeningField = 3;    // + branch
constexpr std::uint8_t kOddPumpField = 6;       // + pump
constexpr std::uint8_t kOddStoppedField = 9;    // the three flags as bits
constexpr std::uint8_t kOddIntervalField = 10;  // + branch
constexpr std::uint8_t kOddTotalField = 13;

constexpr std::uint64_t kSecondsPerMinute = 60;

constexpr std::string_view kLostText = "\xE2\x80\xA6";  // "…": no longer kept

// The minute second s belongs to: minute m holds the seconds after 60 (m - 1) up to 60 m.
std::uint64_t MinuteOf(std::uint64_t s) {
  return (s + kSecondsPerMinute - 1) / kSecondsPerMinute;
}

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// What the staging shows for a stored total; one that no openings add up to stages nothing, and
// whatever the pumps showed then is kept aside.
PumpStaging StagingOfTotal(std::int32_t total) {
  return StagingOf(total).value_or(PumpStaging{{0, 0, 0}, {false, false, false}});
}

// Bit j: pump j's stopped picture shows.
std::uint8_t StoppedBits(const std::array<bool, 3>& stopped) {
  return static_cast<std::uint8_t>((stopped[0] ? 1 : 0) | (stopped[1] ? 2 : 0) |
                                   (stopped[2] ? 4 : 0));
}

// The code of `now` after `before`: the opening the temperature model ran at, if one run of it
// explains the change exactly.
std::uint8_t OffsetCode(double before, double now) {
  if (Bits(before) == Bits(now)) return kSameOffset;
  const double guess = std::round((now - before) * 100.0 + 50.0);
  if (!(guess >= -1.0 && guess <= 101.0)) return kOddOffset;
  for (int delta : {0, -1, 1}) {
    const int opening = static_cast<int>(guess) + delta;
    if (opening < 0 || opening > 100) continue;
    if (Bits(AddOffsetIncrement(before, opening)) == Bits(now)) {
      return static_cast<std::uint8_t>(opening);
    }
  }
  return kOddOffset;
}

// A readout as the plant shows its offset; empty where it could not show one.
std::string_view ReadoutText(double offset, WholeTextBuffer& buffer) {
  const auto whole = TryTrunc(static_cast<Extended>(offset));
  return whole ? WholeText(*whole, buffer) : std::string_view();
}

std::uint16_t RoundUpMillis(long double kelvin) {
  const long double m = std::ceil(kelvin * 1000.0L);
  if (!(m > 0)) return 0;
  return m >= 65535.0L ? 65535 : static_cast<std::uint16_t>(m);
}

double Temperature(double offset) {
  return static_cast<double>(TemperatureOf(offset));
}

}  // namespace

PlantRecorder::PlantRecorder(const RecorderLimits& limits)
    : limits_(limits),
      seconds_(limits.seconds, limits.seconds_per_block),
      minutes_(limits.minutes, limits.minutes_per_block),
      odd_(limits.odd_values, 256),
      targets_{TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
               TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
               TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text)},
      reports_(limits.report_texts, limits.text_bytes, limits.longest_text) {
  static_assert(sizeof(SecondRecord) == 12);
  static_assert(sizeof(MinuteRecord) == 58);
  // A second is replayed from the minute before it, which must still be kept.
  if (std::uint64_t{limits.minutes} * kSecondsPerMinute < std::uint64_t{limits.seconds} + 120 ||
      limits.seconds == 0 || limits.seconds_per_block == 0 || limits.minutes_per_block == 0) {
    throw std::invalid_argument("recorder limits: the minutes must reach behind the seconds");
  }
}

std::uint64_t PlantRecorder::FirstSecond() const {
  return std::max(seconds_.First(), seconds_valid_from_);
}

std::optional<std::uint64_t> PlantRecorder::NewestMinute() const {
  if (minutes_.End() == 0) return std::nullopt;
  return minutes_.End() - 1;
}

std::size_t PlantRecorder::Bytes() const {
  std::size_t n = seconds_.Bytes() + minutes_.Bytes() + odd_.Bytes() + reports_.Bytes();
  for (const TextTrack& t : targets_) n += t.Bytes();
  return n + sizeof(*this);
}

std::size_t PlantRecorder::MaxBytes() const {
  std::size_t n = seconds_.MaxBytes() + minutes_.MaxBytes() + odd_.MaxBytes() + reports_.Bytes();
  for (const TextTrack& t : targets_) n += t.Bytes();
  return n + sizeof(*this);
}

void PlantRecorder::RecordBefore(const PlantObjects& plant, std::uint64_t t_ms) {
  while (seconds_.End() * 1000 < t_ms) Sample(plant);
}

void PlantRecorder::RecordThrough(const PlantObjects& plant, std::uint64_t t_ms) {
  while (seconds_.End() * 1000 <= t_ms) Sample(plant);
}

void PlantRecorder::RunFailed(std::size_t task, std::string_view report) {
  // Two branches failing by turns should not take a new text each time.
  pending_report_ = TextTrack::ShortSerial(reports_.Note(seconds_.End(), report, 4).serial);
  pending_failures_ |= task < 3 ? static_cast<std::uint16_t>(kFailed << task) : kOtherFailed;
}

void PlantRecorder::KeepOdd(std::uint64_t second, std::uint8_t field, std::uint64_t bits) {
  if (odd_.End() >= limits_.odd_values) {
    // The oldest is about to go: the seconds that need it can no longer be read back.
    const OddValue& dropped = odd_[odd_.First()];
    seconds_valid_from_ =
        std::max(seconds_valid_from_, MinuteOf(dropped.second) * kSecondsPerMinute + 1);
  }
  odd_.Append() = OddValue{bits, static_cast<std::uint32_t>(second), field};
}

std::optional<std::uint64_t> PlantRecorder::FindOdd(std::uint64_t second,
                                                    std::uint8_t field) const {
  std::uint64_t lo = odd_.First();
  std::uint64_t hi = odd_.End();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (odd_[mid].second < second) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (; lo < odd_.End() && odd_[lo].second == second; ++lo) {
    if (odd_[lo].field == field) return odd_[lo].bits;
  }
  return std::nullopt;
}

void PlantRecorder::Sample(const PlantObjects& plant) {
  const std::uint64_t s = seconds_.End();
  SecondRecord record{};
  bool odd = false;
  auto keep_odd = [&](std::uint8_t field, std::uint64_t bits) {
    KeepOdd(s, field, bits);
    odd = true;
  };

  std::array<double, 3> offsets{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int32_t opening = plant.valves[i]->Progress();
    if (opening >= 0 && opening <= 255) {
      record.openings[i] = static_cast<std::uint8_t>(opening);
    } else {
      keep_odd(static_cast<std::uint8_t>(kOddOpeningField + i),
               static_cast<std::uint32_t>(opening));
    }
    offsets[i] = *plant.offsets[i];
    record.offset_codes[i] = OffsetCode(last_offsets_[i], offsets[i]);
    if (record.offset_codes[i] == kOddOffset) {
      keep_odd(static_cast<std::uint8_t>(kOddOffsetField + i), Bits(offsets[i]));
    }
    last_offsets_[i] = offsets[i];
    if (plant.readouts[i]->Text() == " ") record.flags |= kReadoutBlank << i;
    const std::uint32_t interval = plant.periods[i]->Interval();
    if (interval == kBranchPeriods[i].slow_ms) {
      record.flags |= kIntervalSlow << i;
    } else if (interval != kBranchPeriods[i].fast_ms) {
      keep_odd(static_cast<std::uint8_t>(kOddIntervalField + i), interval);
    }
  }

  const std::int32_t total = *plant.valve_total;
  if (total >= 0 && total <= kTotalMask) {
    record.staging = static_cast<std::uint16_t>(total);
  } else {
    keep_odd(kOddTotalField, static_cast<std::uint32_t>(total));
  }
  if (plant.flow->Text() == " ") record.staging |= kFlowBlank;
  const PumpStaging staged = StagingOfTotal(total);
  std::array<bool, 3> stopped{};
  for (std::size_t j = 0; j < 3; ++j) {
    const std::int32_t pump = plant.pumps[j]->Progress();
    if (pump != staged.pumps[j]) {
      keep_odd(static_cast<std::uint8_t>(kOddPumpField + j), static_cast<std::uint32_t>(pump));
    }
    stopped[j] = plant.stopped[j]->Visible();
  }
  if (stopped != staged.stopped) keep_odd(kOddStoppedField, StoppedBits(stopped));

  for (std::size_t i = 0; i < 3; ++i) {
    const TargetText& target = *plant.targets[i];
    const TextTrack::Entry* newest = targets_[i].Newest();
    const std::uint64_t known = newest != nullptr ? newest->serial : 0;
    TextTrack::Entry& entry = targets_[i].Note(s, target.Text());
    if (entry.serial != known) {
      // A new text (or the first): its value as the valve controller reads it now.
      const TargetReading& reading = target.Reading(plant.format->Separator());
      entry.value = reading.IsNumber() ? static_cast<double>(reading.Value()) : kNoValue;
    }
  }

  record.report = pending_report_;
  record.flags |= pending_failures_;
  pending_report_ = 0;
  pending_failures_ = 0;
  if (odd) record.flags |= kHasOdd;
  seconds_.Append() = record;
  UpdateMinute(s, record, offsets, plant.pumps[0]->Progress());
}

void PlantRecorder::UpdateMinute(std::uint64_t second, const SecondRecord& record,
                                 const std::array<double, 3>& offsets, std::int32_t pump1) {
  const std::uint64_t m = MinuteOf(second);
  const auto total = static_cast<std::uint16_t>(record.staging & kTotalMask);
  const auto pump = static_cast<std::uint8_t>(std::clamp(pump1, 0, 255));
  if (minutes_.End() <= m) {
    minutes_.Append();
    open_ = OpenMinute{};
    for (std::size_t i = 0; i < 3; ++i) {
      open_.low[i] = open_.high[i] = TemperatureOf(offsets[i]);
      open_.opening_low[i] = open_.opening_high[i] = record.openings[i];
    }
    open_.staging_low = open_.staging_high = total;
    open_.pump1_low = open_.pump1_high = pump;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const long double t = TemperatureOf(offsets[i]);
    open_.low[i] = std::min(open_.low[i], t);
    open_.high[i] = std::max(open_.high[i], t);
    open_.opening_low[i] = std::min(open_.opening_low[i], record.openings[i]);
    open_.opening_high[i] = std::max(open_.opening_high[i], record.openings[i]);
  }
  open_.staging_low = std::min(open_.staging_low, total);
  open_.staging_high = std::max(open_.staging_high, total);
  open_.pump1_low = std::min(open_.pump1_low, pump);
  open_.pump1_high = std::max(open_.pump1_high, pump);
  open_.failures |= record.flags & kFailures;
  if (record.report != 0) open_.report = record.report;

  MinuteRecord& minute = minutes_.Newest();
  for (std::size_t i = 0; i < 3; ++i) {
    std::memcpy(minute.offsets[i].data(), &offsets[i], sizeof(double));
    const long double t = TemperatureOf(offsets[i]);
    minute.below[i] = RoundUpMillis(t - open_.low[i]);
    minute.above[i] = RoundUpMillis(open_.high[i] - t);
    minute.openings[i] = {open_.opening_low[i], open_.opening_high[i], record.openings[i]};
  }
  minute.staging = {open_.staging_low, open_.staging_high, record.staging};
  minute.pump1 = {open_.pump1_low, open_.pump1_high, pump};
  minute.flags =
      static_cast<std::uint16_t>((record.flags & ~kFailures & ~kHasOdd) | open_.failures);
  minute.report = open_.report;
}

void PlantRecorder::ReplayTo(std::uint64_t s, Replay& replay) const {
  if (replay.next == 0 || replay.next > s + 1 || MinuteOf(replay.next - 1) + 1 < MinuteOf(s)) {
    // From the last second of the minute before, which the minutes keep exactly.
    const std::uint64_t m = MinuteOf(s);
    if (m == 0) {
      replay.offsets = {};
      replay.next = 0;
    } else {
      const MinuteRecord& before = minutes_[m - 1];
      for (std::size_t i = 0; i < 3; ++i) {
        std::memcpy(&replay.offsets[i], before.offsets[i].data(), sizeof(double));
      }
      replay.next = (m - 1) * kSecondsPerMinute + 1;
    }
  }
  for (; replay.next <= s; ++replay.next) {
    const SecondRecord& record = seconds_[replay.next];
    for (std::size_t i = 0; i < 3; ++i) {
      const std::uint8_t code = record.offset_codes[i];
      if (code == kSameOffset) continue;
      if (code == kOddOffset) {
        const auto bits = FindOdd(replay.next, static_cast<std::uint8_t>(kOddOffsetField + i));
        replay.offsets[i] = std::bit_cast<double>(bits.value_or(0));
      } else {
        replay.offsets[i] = AddOffsetIncrement(replay.offsets[i], code);
      }
    }
  }
}

std::array<std::int32_t, 3> PlantRecorder::Pumps(std::uint64_t second,
                                                 const SecondRecord& record) const {
  std::array<std::int32_t, 3> pumps = StagingOfTotal(record.staging & kTotalMask).pumps;
  if ((record.flags & kHasOdd) != 0) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (auto bits = FindOdd(second, static_cast<std::uint8_t>(kOddPumpField + j))) {
        pumps[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
      }
    }
  }
  return pumps;
}

void PlantRecorder::FillRow(std::uint64_t t_ms, std::uint64_t second, const SecondRecord& record,
                            const std::array<double, 3>& offsets, RecordedRow& out) const {
  const bool odd = (record.flags & kHasOdd) != 0;
  auto odd_value = [&](std::uint8_t field) -> std::optional<std::uint64_t> {
    return odd ? FindOdd(second, field) : std::nullopt;
  };
  PlantRow& row = out.row;
  row = PlantRow{};
  row.t_ms = t_ms;
  row.task = "sample";
  std::int32_t total = record.staging & kTotalMask;
  if (auto bits = odd_value(kOddTotalField)) {
    total = static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
  }
  out.valve_total = total;
  for (std::size_t i = 0; i < 3; ++i) {
    row.openings[i] = record.openings[i];
    if (auto bits = odd_value(static_cast<std::uint8_t>(kOddOpeningField + i))) {
      row.openings[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
    }
    row.offsets[i] = offsets[i];
    row.readouts[i] = (record.flags & (kReadoutBlank << i)) != 0
                          ? std::string_view(" ")
                          : ReadoutText(offsets[i], out.readout_text[i]);
    row.intervals[i] = (record.flags & (kIntervalSlow << i)) != 0 ? kBranchPeriods[i].slow_ms
                                                                  : kBranchPeriods[i].fast_ms;
    if (auto bits = odd_value(static_cast<std::uint8_t>(kOddIntervalField + i))) {
      row.intervals[i] = static_cast<std::uint32_t>(*bits);
    }
    out.failed[i] = (record.flags & (kFailed << i)) != 0;
  }
  row.pumps = Pumps(second, record);
  std::uint8_t stopped = StoppedBits(StagingOfTotal(total).stopped);
  if (auto bits = odd_value(kOddStoppedField)) stopped = static_cast<std::uint8_t>(*bits);
  for (std::size_t j = 0; j < 3; ++j) row.stopped[j] = (stopped & (1 << j)) != 0;
  row.flow = (record.staging & kFlowBlank) != 0 ? std::string_view(" ")
                                                : WholeText(FlowOf(row.pumps), out.flow_text);

  if (record.report != 0) {
    const TextTrack::Entry* report = reports_.ByShortSerial(record.report, second);
    row.report = report != nullptr ? reports_.Text(*report) : kLostText;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const TextTrack::Entry* target = targets_[i].AtSecond(second);
    row.targets[i] = target != nullptr ? targets_[i].Text(*target) : kLostText;
    out.target_values[i] = target != nullptr ? target->value : kNoValue;
  }
}

void PlantRecorder::ReadSecond(std::uint64_t s, RecordedRow& out) const {
  Replay replay;
  ReplayTo(s, replay);
  FillRow(s * 1000, s, seconds_[s], replay.offsets, out);
}

void PlantRecorder::ReadMinute(std::uint64_t m, RecordedRow& out) const {
  const MinuteRecord& minute = minutes_[m];
  const std::uint64_t last = std::min(m * kSecondsPerMinute, NextSecond() - 1);
  SecondRecord record{};
  std::array<double, 3> offsets{};
  for (std::size_t i = 0; i < 3; ++i) {
    record.openings[i] = minute.openings[i][2];
    std::memcpy(&offsets[i], minute.offsets[i].data(), sizeof(double));
  }
  record.staging = minute.staging[2];
  record.flags = minute.flags;
  record.report = minute.report;
  FillRow(m * kSecondsPerMinute * 1000, last, record, offsets, out);
  // The minute keeps pump 1 itself; pumps 2 and 3 follow from the valve total.
  out.row.pumps[0] = minute.pump1[2];
}

void PlantRecorder::Rows(std::uint64_t from_ms, std::uint64_t to_ms,
                         const std::function<void(const RecordedRow&)>& row) const {
  if (NextSecond() == 0 || from_ms > to_ms) return;
  RecordedRow out;
  const std::uint64_t first = (from_ms + 999) / 1000;
  const std::uint64_t last = std::min(to_ms / 1000, NextSecond() - 1);
  if (first >= FirstSecond()) {
    Replay replay;
    for (std::uint64_t s = first; s <= last; ++s) {
      ReplayTo(s, replay);
      FillRow(s * 1000, s, seconds_[s], replay.offsets, out);
      row(out);
    }
    return;
  }
  const std::uint64_t per_minute = kSecondsPerMinute * 1000;
  const std::uint64_t m_first = std::max((from_ms + per_minute - 1) / per_minute, FirstMinute());
  // A minute is a row once its last second is in.
  const std::uint64_t complete = NextSecond() - 1;
  const std::uint64_t m_last = std::min(to_ms / per_minute, complete / kSecondsPerMinute);
  for (std::uint64_t m = m_first; m <= m_last; ++m) {
    ReadMinute(m, out);
    row(out);
  }
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> PlantRecorder::Span() const {
  if (NextSecond() == 0) return std::nullopt;
  const std::uint64_t first = FirstMinute() == 0 ? 0 : (FirstMinute() - 1) * kSecondsPerMinute + 1;
  return std::make_pair(first * 1000, (NextSecond() - 1) * 1000);
}

TrendValues PlantRecorder::ValuesOf(const RecordedRow& out) const {
  const PlantRow& row = out.row;
  TrendValues v;
  for (std::size_t i = 0; i < 3; ++i) {
    v[kTemperature1 + i] = Temperature(row.offsets[i]);
    v[kTarget1 + i] = out.target_values[i];
    v[kOpening1 + i] = row.openings[i];
    v[kPump1 + i] = row.pumps[i];
    v[kFailed1 + i] = out.failed[i] ? 1.0 : kNoValue;
  }
  v[kFlow] = row.flow == " " ? kNoValue : static_cast<double>(FlowOf(row.pumps));
  v[kValveThird] = out.valve_total / 3.0;
  return v;
}

void PlantRecorder::Visit(std::uint64_t from_ms, std::uint64_t to_ms, const Visitor& visit) const {
  if (NextSecond() == 0 || from_ms > to_ms) return;
  RecordedRow out;
  TrendEnvelope e;
  // Seconds where all of the span is kept at one second, with the one before it if kept.
  if (from_ms / 1000 + 1 >= FirstSecond()) {
    const std::uint64_t first = std::max(from_ms / 1000, FirstSecond());
    const std::uint64_t last = std::min(to_ms / 1000, NextSecond() - 1);
    Replay replay;
    for (std::uint64_t s = first; s <= last; ++s) {
      ReplayTo(s, replay);
      FillRow(s * 1000, s, seconds_[s], replay.offsets, out);
      e.last = ValuesOf(out);
      e.min = e.max = e.last;
      visit(s * 1000, e);
    }
    return;
  }
  const std::uint64_t per_minute = kSecondsPerMinute * 1000;
  const std::uint64_t m_first = std::max(from_ms / per_minute, FirstMinute());
  const std::uint64_t m_last = std::min((to_ms + per_minute - 1) / per_minute, minutes_.End() - 1);
  for (std::uint64_t m = m_first; m <= m_last; ++m) {
    const MinuteRecord& minute = minutes_[m];
    ReadMinute(m, out);
    e.last = ValuesOf(out);
    e.min = e.max = e.last;
    for (std::size_t i = 0; i < 3; ++i) {
      const long double t = TemperatureOf(out.row.offsets[i]);
      e.min[kTemperature1 + i] = static_cast<double>(t - minute.below[i] / 1000.0L);
      e.max[kTemperature1 + i] = static_cast<double>(t + minute.above[i] / 1000.0L);
      e.min[kOpening1 + i] = minute.openings[i][0];
      e.max[kOpening1 + i] = minute.openings[i][1];
      // The target in force as the minute begins, and every one noted within it.
      const std::uint64_t begin = m == 0 ? 0 : (m - 1) * kSecondsPerMinute + 1;
      const TextTrack& track = targets_[i];
      const std::size_t from = std::max<std::size_t>(track.UpTo(begin), 1) - 1;
      const std::size_t to = track.UpTo(m * kSecondsPerMinute);
      for (std::size_t k = from; k < to; ++k) {
        const double value = track[k].value;
        double& low = e.min[kTarget1 + i];
        double& high = e.max[kTarget1 + i];
        if (std::isnan(value)) continue;
        if (std::isnan(low) || value < low) low = value;
        if (std::isnan(high) || value > high) high = value;
      }
    }
    const PumpStaging low = StagingOfTotal(minute.staging[0] & kTotalMask);
    const PumpStaging high = StagingOfTotal(minute.staging[1] & kTotalMask);
    e.min[kPump1] = minute.pump1[0];
    e.max[kPump1] = minute.pump1[1];
    for (std::size_t j = 1; j < 3; ++j) {
      e.min[kPump1 + j] = low.pumps[j];
      e.max[kPump1 + j] = high.pumps[j];
    }
    const int total_low = minute.staging[0] & kTotalMask;
    const int total_high = minute.staging[1] & kTotalMask;
    e.min[kValveThird] = total_low / 3.0;
    e.max[kValveThird] = total_high / 3.0;
    if (!std::isnan(e.last[kFlow])) {
      e.min[kFlow] = FlowOf(low.pumps);
      e.max[kFlow] = FlowOf(high.pumps);
    }
    const std::uint64_t end = std::min(m * kSecondsPerMinute, NextSecond() - 1);
    visit(end * 1000, e);
  }
}

}  // namespace jtx
