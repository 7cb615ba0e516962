/*
 * Keeps the plant's past in little memory: each second becomes a small packed record and is also
 * folded into the record of its minute. Sampling stores what cannot be derived from the rest;
 * where the plant disagrees with the derivation, the true value is kept aside, and reading runs
 * the same derivation and puts that value back. Temperature offsets are stored as steps, so a
 * second is read by replaying from the end of the minute before. Seconds are sampled in order and
 * without gaps, because a record's index in its ring is its time.
 */
#include "history/recorder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "plant/numbers.h"

namespace jtx {
namespace {

// Codes 0 to 100 are a valve opening itself, so the two special codes lie above that range.
constexpr std::uint8_t kSameOffset = 101;  // no model run since the second before
constexpr std::uint8_t kOddOffset = 255;   // kept aside
// A record's staging word holds the valve total in its low 15 bits and the blank flow in the top
// one: a total of 150 with a blank flow is 0x8096.
constexpr std::uint16_t kFlowBlank = 0x8000;
constexpr std::uint16_t kTotalMask = 0x7FFF;

// SecondRecord::flags and MinuteRecord::flags.
constexpr std::uint16_t kReadoutBlank = 1 << 0;  // << branch
constexpr std::uint16_t kIntervalSlow = 1 << 3;  // << branch
constexpr std::uint16_t kFailed = 1 << 6;        // << task, for the valve controllers
constexpr std::uint16_t kOtherFailed = 1 << 9;   // the temperature model or the pump staging
constexpr std::uint16_t kHasOdd = 1 << 10;
// Bits 6 to 9, 0x3C0. A minute gathers these from all its seconds, while its other flags are those
// of its latest second.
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
  // Rounding up leaves second 0 alone in minute 0, puts seconds 1 to 60 in minute 1 and 61 in
  // minute 2.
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
  // Bits are compared, not values, so that a replay gives back the identical double: 0.0 and -0.0
  // count as different, and a NaN that stays the same counts as unchanged.
  if (Bits(before) == Bits(now)) return kSameOffset;
  // Takes the step to be about (opening - 50) / 100 and solves for the opening: a rise of 0.25
  // gives 75. Rounding can put the guess off by one, so its neighbours are tried too. A NaN fails
  // the range test below and is kept aside.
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
  // Rounded up so that, below the cap, the range rebuilt from the stored distances does not cut
  // off what was seen: 0.0123 K becomes 13. Zero, negative and NaN differences give 0, and from
  // 65.535 K on the result stays at 65535.
  const long double m = std::ceil(kelvin * 1000.0L);
  if (!(m > 0)) return 0;
  return m >= 65535.0L ? 65535 : static_cast<std::uint16_t>(m);
}

double Temperature(double offset) {
  return static_cast<double>(TemperatureOf(offset));
}

// FaultSecond::flags
constexpr std::uint8_t kSensorFaulty = 1 << 0;  // << branch: a sensor fault is on
constexpr std::uint8_t kPumpOff = 1 << 3;       // << pump 1 or 2: it fails

// FaultSecond::pump1: none kept.
constexpr std::uint8_t kPumpFromStaging = 255;
// FaultMinute::flow: no second of the minute showed one.
constexpr std::uint8_t kNoFlow = 255;

constexpr std::array<double, 3> kNothingSeen{PlantRow::kNoSeen, PlantRow::kNoSeen,
                                             PlantRow::kNoSeen};

// The lowest and highest of values that may be NaN (none yet).
void TakeLow(double& low, double value) {
  if (std::isnan(low) || value < low) low = value;
}
void TakeHigh(double& high, double value) {
  if (std::isnan(high) || value > high) high = value;
}
// A float at or below `value`, and one at or above it.
float FloatDown(double value) {
  // The cast goes to the nearest float, which may lie on the wrong side: 0.1 becomes about
  // 0.1000000015, which is above it, so the next float down, about 0.099999994, is returned.
  const auto f = static_cast<float>(value);
  return f > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float FloatUp(double value) {
  const auto f = static_cast<float>(value);
  return f < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// What a fault column's text names (as FaultTexts writes it), keyed as a span is.
struct FaultWord {
  std::optional<FaultKind> kind;  // none: external
  std::size_t index;
  double magnitude;

  bool Same(const FaultSpan& span) const {
    // The magnitude is part of the key, so a fault whose magnitude changes ends one span in
    // FaultSpans and begins another.
    return span.kind == kind && span.index == index && span.magnitude == magnitude;
  }
};

// The words of the text of branch `track` (0..2) or of the pumps (3). A word it does not know
// (one cut short where a text was too long) is left out.
void ReadFaultWords(std::string_view text, std::size_t track, std::vector<FaultWord>& words) {
  words.clear();
  while (!text.empty()) {
    // `text` moves past the word before anything is checked, so that each `continue` below goes on
    // with the next word. Without a space or an equals sign the position is npos, and substr takes
    // all that is left.
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    std::optional<double> value;
    if (equals != std::string_view::npos) {
      const std::string_view number = word.substr(equals + 1);
      double v = 0;
      const auto read = std::from_chars(number.data(), number.data() + number.size(), v);
      // The number must be used up to its last character: `2x` or nothing after the equals sign
      // drops the word.
      if (read.ec != std::errc() || read.ptr != number.data() + number.size()) continue;
      value = v;
    }
    if (name == "external") {
      if (track < 3 && !value) words.push_back({std::nullopt, track, 0});
      continue;
    }
    const std::optional<FaultKind> kind = FaultKindNamed(name);
    if (!kind) continue;
    const FaultInfo& info = InfoOf(*kind);
    if (track < 3) {
      // A kind with a magnitude needs a value and one without must have none. A word that breaks
      // this is dropped, as is a pump fault in a branch's text.
      if (!info.per_pump && info.has_magnitude == value.has_value()) {
        words.push_back({kind, track, value.value_or(0)});
      }
    } else if (*kind == FaultKind::kPumpFails) {
      // Its value is the pump's number.
      if (value && (*value == 2 || *value == 3)) {
        // The text counts pumps from 1 and a span indexes them from 0, so 3 becomes 2.
        words.push_back({kind, static_cast<std::size_t>(*value) - 1, 0});
      }
    } else if (info.per_pump && !value) {
      words.push_back({kind, 0, 0});
    }
  }
}

// Room enough for the texts of the fault columns of one second: a branch with every fault on,
// each magnitude in its longest shortest decimal, is under 250 bytes.
constexpr std::size_t kFaultTextRoom = 4 * 512;

std::array<std::uint8_t, 8> BytesOf(double value) {
  return std::bit_cast<std::array<std::uint8_t, 8>>(value);
}

std::uint8_t PumpByte(std::int32_t pump) {
  return static_cast<std::uint8_t>(std::clamp(pump, 0, 254));
}

}  // namespace

// The fault columns of a plant with faults or outside control, from second `first` on.
struct PlantRecorder::FaultRecord {
  FaultRecord(const RecorderLimits& limits, std::uint64_t first)
      : first_second(first),
        first_minute(MinuteOf(first)),
        seconds(limits.seconds, limits.seconds_per_block),
        minutes(limits.minutes, limits.minutes_per_block),
        texts{TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
              TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
              TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
              TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text)} {}

  std::size_t TextBytes() const {
    // A short text lives inside the string object, which sizeof counts already. A longer one has a
    // heap buffer of its capacity and one byte for the terminator.
    auto heap = [](const std::string& text) {
      return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
    };
    std::size_t n = heap(now.Pumps());
    for (const std::string& text : now.Branches()) n += heap(text);
    for (const TextTrack& track : texts) n += track.Bytes();
    return n;
  }
  std::size_t Bytes() const {
    return seconds.Bytes() + minutes.Bytes() + TextBytes() + sizeof(*this);
  }
  std::size_t MaxBytes() const {
    std::size_t n = seconds.MaxBytes() + minutes.MaxBytes() + kFaultTextRoom + sizeof(*this);
    for (const TextTrack& track : texts) n += track.Bytes();
    return n;
  }

  std::uint64_t first_second;
  std::uint64_t first_minute;
  BlockRing<FaultSecond> seconds;  // second first_second + i at i
  BlockRing<FaultMinute> minutes;  // minute first_minute + i at i
  std::array<TextTrack, 4> texts;  // branches 1..3, the pumps
  FaultTexts now;                  // of the second being recorded
  // The minute filling up: what the controllers saw while a sensor was faulty, exactly.
  std::array<double, 3> seen_low = kNothingSeen;
  std::array<double, 3> seen_high = kNothingSeen;
};

// Allocated at the first sample with faults or the first mark, so that a recorder with neither
// spends no more than a pointer on it.
struct PlantRecorder::Extra {
  std::optional<FaultRecord> faults;
  std::optional<TextTrack> marks;

  std::size_t Bytes() const {
    // The optional holds its record inside this object, so that part is in sizeof(*this) already
    // and is taken off the record's own sum.
    return sizeof(*this) + (faults ? faults->Bytes() - sizeof(*faults) : 0) +
           (marks ? marks->Bytes() : 0);
  }
  std::size_t MaxBytes() const {
    return sizeof(*this) + (faults ? faults->MaxBytes() - sizeof(*faults) : 0) +
           (marks ? marks->Bytes() : 0);
  }
};

PlantRecorder::PlantRecorder(const RecorderLimits& limits)
    : limits_(limits),
      seconds_(limits.seconds, limits.seconds_per_block),
      minutes_(limits.minutes, limits.minutes_per_block),
      odd_(limits.odd_values, 256),
      targets_{TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
               TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text),
               TextTrack(limits.target_texts, limits.text_bytes, limits.longest_text)},
      reports_(limits.report_texts, limits.text_bytes, limits.longest_text) {
  // The sizes are pinned because the rings hold these records in great numbers. Doubles are stored
  // in them as bytes: a real double member would align the record to 8 bytes and make a
  // FaultSecond 32 bytes long instead of 26.
  static_assert(sizeof(SecondRecord) == 12);
  static_assert(sizeof(MinuteRecord) == 58);
  static_assert(sizeof(FaultSecond) == 26);
  static_assert(sizeof(FaultMinute) == 56);
  // A second is replayed from the minute before it, which must still be kept.
  if (std::uint64_t{limits.minutes} * kSecondsPerMinute < std::uint64_t{limits.seconds} + 120 ||
      limits.seconds == 0 || limits.seconds_per_block == 0 || limits.minutes_per_block == 0) {
    // ReplayTo reads the minute before without asking whether it is still held, so this condition
    // is what protects it. Keeping 3600 seconds takes at least 62 minutes, as 62 * 60 = 3600 +
    // 120.
    throw std::invalid_argument("recorder limits: the minutes must reach behind the seconds");
  }
}

PlantRecorder::~PlantRecorder() = default;

const PlantRecorder::FaultRecord* PlantRecorder::Faults() const {
  return extra_ != nullptr && extra_->faults ? &*extra_->faults : nullptr;
}

bool PlantRecorder::CarriesFaults() const {
  return Faults() != nullptr;
}

PlantRecorder::Extra& PlantRecorder::TheExtra() {
  if (extra_ == nullptr) extra_ = std::make_unique<Extra>();
  return *extra_;
}

std::uint64_t PlantRecorder::FirstSecond() const {
  // The ring may still hold seconds whose values kept aside are gone; KeepOdd moves the second
  // bound past those.
  return std::max(seconds_.First(), seconds_valid_from_);
}

std::optional<std::uint64_t> PlantRecorder::NewestMinute() const {
  if (minutes_.End() == 0) return std::nullopt;
  return minutes_.End() - 1;
}

std::size_t PlantRecorder::Bytes() const {
  std::size_t n = seconds_.Bytes() + minutes_.Bytes() + odd_.Bytes() + reports_.Bytes();
  for (const TextTrack& t : targets_) n += t.Bytes();
  if (extra_ != nullptr) n += extra_->Bytes();
  return n + sizeof(*this);
}

std::size_t PlantRecorder::MaxBytes() const {
  std::size_t n = seconds_.MaxBytes() + minutes_.MaxBytes() + odd_.MaxBytes() + reports_.Bytes();
  for (const TextTrack& t : targets_) n += t.Bytes();
  if (extra_ != nullptr) n += extra_->MaxBytes();
  return n + sizeof(*this);
}

// Samples the seconds still due before `t_ms` but not one that falls on it: with seconds 0 to 2
// recorded, 3000 samples nothing here and second 3 in RecordThrough. All seconds caught up in one
// call take the plant as it stands now, so for them to be true the call has to come before the
// plant's next change.
void PlantRecorder::RecordBefore(const PlantObjects& plant, std::uint64_t t_ms) {
  while (seconds_.End() * 1000 < t_ms) Sample(plant);
}

// Takes the second at `t_ms` itself as well. A second call with the same time finds nothing due.
void PlantRecorder::RecordThrough(const PlantObjects& plant, std::uint64_t t_ms) {
  while (seconds_.End() * 1000 <= t_ms) Sample(plant);
}

// A failure waits for the next Sample, which puts it in its record and clears it. Several failures
// before one sample all leave their bits, but only the last report stays. The report is noted
// under the second that sample will get, the one FillRow looks it up with.
void PlantRecorder::RunFailed(std::size_t task, std::string_view report) {
  // Two branches failing by turns should not take a new text each time.
  pending_report_ = TextTrack::ShortSerial(reports_.Note(seconds_.End(), report, 4).serial);
  pending_failures_ |= task < 3 ? static_cast<std::uint16_t>(kFailed << task) : kOtherFailed;
}

// Calls must come in the order of the seconds, because FindOdd searches by halving. `bits` is
// either a double's bit pattern or a 32-bit value widened with zeros, and each reader has to turn
// it back the same way.
void PlantRecorder::KeepOdd(std::uint64_t second, std::uint8_t field, std::uint64_t bits) {
  if (odd_.End() >= limits_.odd_values) {
    // The oldest is about to go: the seconds that need it can no longer be read back.
    const OddValue& dropped = odd_[odd_.First()];
    // Steps past the whole minute of the dropped value, since replaying the later seconds of that
    // minute would run through it: a value of second 125 belongs to minute 3, so reading now
    // starts at 181. The maximum keeps the bound from moving back.
    seconds_valid_from_ =
        std::max(seconds_valid_from_, MinuteOf(dropped.second) * kSecondsPerMinute + 1);
  }
  odd_.Append() = OddValue{bits, static_cast<std::uint32_t>(second), field};
}

std::optional<std::uint64_t> PlantRecorder::FindOdd(std::uint64_t second,
                                                    std::uint8_t field) const {
  // Halving finds the first value of the second, and the scan after it passes only that second's
  // own, at most 14, one for each field. Nothing is returned where the field was not kept aside.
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
  // The index this record will get once it is appended at the end. Odd values, texts and the
  // minute are all filed under it, so nothing before that may append to `seconds_`.
  const std::uint64_t s = seconds_.End();
  FaultRecord* faults = FaultsFor(plant, s);
  // Taken before the pumps are compared, as what is expected of them depends on the faults.
  const FaultSecond fault = faults != nullptr ? FaultSecondOf(plant) : FaultSecond{};
  SecondRecord record{};
  bool odd = false;
  auto keep_odd = [&](std::uint8_t field, std::uint64_t bits) {
    KeepOdd(s, field, bits);
    odd = true;
  };

  std::array<double, 3> offsets{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int32_t opening = plant.valves[i]->Progress();
    // An opening that does not fit leaves 0 in its field and goes aside in full. The way through
    // 32 unsigned bits keeps the sign: -1 is stored as 0xFFFFFFFF and read back as -1.
    if (opening >= 0 && opening <= 255) {
      record.openings[i] = static_cast<std::uint8_t>(opening);
    } else {
      keep_odd(static_cast<std::uint8_t>(kOddOpeningField + i),
               static_cast<std::uint32_t>(opening));
    }
    offsets[i] = *plant.offsets[i];
    // The code is the step from the second before, so `last_offsets_` has to follow in every
    // second, also after an odd code, or the next step would start from the wrong base. If the
    // model ran more than once in between, a single opening may not explain the change, and the
    // whole offset is kept.
    record.offset_codes[i] = OffsetCode(last_offsets_[i], offsets[i]);
    if (record.offset_codes[i] == kOddOffset) {
      keep_odd(static_cast<std::uint8_t>(kOddOffsetField + i), Bits(offsets[i]));
    }
    last_offsets_[i] = offsets[i];
    if (plant.readouts[i]->Text() == " ") record.flags |= kReadoutBlank << i;
    const std::uint32_t interval = plant.periods[i]->Interval();
    // Only the slow period has a bit. The fast one is that bit left clear, and any third interval
    // goes aside.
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
  // FillRow calls the same function with the same total and faults, so only a difference has to be
  // stored. The two calls must stay alike, or values that were not kept aside read back wrong.
  const PumpStaging staged = ExpectedPumps(total, faults != nullptr ? &fault : nullptr);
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
    // The serial is read before Note, which may add an entry; a different serial afterwards shows
    // that the text is new. Text that is no number gets no value.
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
  if (faults != nullptr) SampleFaults(*faults, plant, s, fault);
  seconds_.Append() = record;
  UpdateMinute(s, record, offsets, plant.pumps[0]->Progress());
}

// Begins the fault record at the first sample that finds faults or outside control, and returns it
// from then on even if the plant has neither. Its rings count from `first_second`, so a skipped
// second would shift all later ones.
PlantRecorder::FaultRecord* PlantRecorder::FaultsFor(const PlantObjects& plant,
                                                     std::uint64_t second) {
  if (extra_ != nullptr && extra_->faults) return &*extra_->faults;
  if (plant.faults == nullptr && plant.outside == nullptr) return nullptr;
  return &TheExtra().faults.emplace(limits_, second);
}

PlantRecorder::FaultSecond PlantRecorder::FaultSecondOf(const PlantObjects& plant) {
  FaultSecond fault{};
  const PlantFaults* faults = plant.faults;
  for (std::size_t i = 0; i < 3; ++i) {
    fault.seen[i] = BytesOf(faults != nullptr ? faults->seen[i] : PlantRow::kNoSeen);
    if (faults != nullptr && faults->SensorFaulty(i)) fault.flags |= kSensorFaulty << i;
  }
  for (std::size_t j = 1; j < 3; ++j) {
    if (faults != nullptr && faults->Active(FaultKind::kPumpFails, j)) fault.flags |= kPumpOff << j;
  }
  // A faulty converter holds pump 1 at a speed of its own.
  const std::int32_t pump1 = plant.pumps[0]->Progress();
  // 255 means none, so a speed outside 0 to 254 cannot be held here. For 300 this stores 255,
  // Sample then compares the pump with the staging, finds the difference and keeps 300 aside.
  fault.pump1 =
      pump1 >= 0 && pump1 < kPumpFromStaging ? static_cast<std::uint8_t>(pump1) : kPumpFromStaging;
  return fault;
}

// Without a fault record the total decides everything. With one, the kept speed of pump 1 replaces
// the staged speed, and a failed pump 2 or 3 is forced to 0 and shown as stopped.
PumpStaging PlantRecorder::ExpectedPumps(std::int32_t total, const FaultSecond* fault) {
  PumpStaging staged = StagingOfTotal(total);
  if (fault == nullptr) return staged;
  if (fault->pump1 != kPumpFromStaging) staged.pumps[0] = fault->pump1;
  // Pump 1 runs while it turns, a failed pump stays off (WithPumpFaults).
  staged.stopped[0] = staged.pumps[0] == 0;
  for (std::size_t j = 1; j < 3; ++j) {
    if ((fault->flags & (kPumpOff << j)) != 0) {
      staged.pumps[j] = 0;
      staged.stopped[j] = true;
    }
  }
  return staged;
}

// Appends one FaultSecond for each second and brings the running minute up to date with it, so
// that a minute can be read before it is over.
void PlantRecorder::SampleFaults(FaultRecord& f, const PlantObjects& plant, std::uint64_t second,
                                 const FaultSecond& fault) {
  f.now.Take(plant);
  for (std::size_t i = 0; i < 3; ++i) f.texts[i].Note(second, f.now.Branches()[i]);
  f.texts[3].Note(second, f.now.Pumps());
  f.seconds.Append() = fault;

  // Minutes count from the one the record began in. If that was second 90, in minute 2, then
  // second 121 in minute 3 has index 1 and opens a record, as End() is still 1.
  const bool new_minute = f.minutes.End() <= MinuteOf(second) - f.first_minute;
  if (new_minute) {
    f.minutes.Append();
    f.seen_low = f.seen_high = kNothingSeen;
  }
  FaultMinute& minute = f.minutes.Newest();
  minute.last = fault;
  for (std::size_t i = 0; i < 3; ++i) {
    const double seen = std::bit_cast<double>(fault.seen[i]);
    // Only temperatures seen under a sensor fault count. A minute without such a second keeps NaN
    // at both ends, which Visit passes on.
    if ((fault.flags & (kSensorFaulty << i)) != 0 && !std::isnan(seen)) {
      TakeLow(f.seen_low[i], seen);
      TakeHigh(f.seen_high[i], seen);
    }
    minute.seen_low[i] = std::isnan(f.seen_low[i]) ? std::numeric_limits<float>::quiet_NaN()
                                                   : FloatDown(f.seen_low[i]);
    minute.seen_high[i] = std::isnan(f.seen_high[i]) ? std::numeric_limits<float>::quiet_NaN()
                                                     : FloatUp(f.seen_high[i]);
  }
  for (std::size_t j = 1; j < 3; ++j) {
    const std::uint8_t pump = PumpByte(plant.pumps[j]->Progress());
    // Pump 1 has its swing in the minute record, so index 0 here is pump 2. The fresh record holds
    // no reading yet, so the first second sets both ends instead of being compared with it.
    std::array<std::uint8_t, 2>& swing = minute.pumps[j - 1];
    swing = new_minute
                ? std::array<std::uint8_t, 2>{pump, pump}
                : std::array<std::uint8_t, 2>{std::min(swing[0], pump), std::max(swing[1], pump)};
  }
  if (new_minute) minute.flow = {kNoFlow, kNoFlow};
  if (plant.flow->Text() != " ") {
    std::array<std::int32_t, 3> pumps{};
    for (std::size_t j = 0; j < 3; ++j) pumps[j] = plant.pumps[j]->Progress();
    // PumpByte stops at 254, so a real flow cannot be mistaken for kNoFlow. The first second that
    // shows a flow sets both ends.
    const std::uint8_t flow = PumpByte(FlowOf(pumps));
    const bool none = minute.flow[0] == kNoFlow;
    minute.flow = {none ? flow : std::min(minute.flow[0], flow),
                   none ? flow : std::max(minute.flow[1], flow)};
  }
}

// Null before the record began and once the second has been dropped. If the record began at second
// 90, second 121 is at index 31.
const PlantRecorder::FaultSecond* PlantRecorder::FaultAt(std::uint64_t s) const {
  const FaultRecord* f = Faults();
  if (f == nullptr || s < f->first_second) return nullptr;
  const std::uint64_t i = s - f->first_second;
  return f->seconds.Holds(i) ? &f->seconds[i] : nullptr;
}

const PlantRecorder::FaultMinute* PlantRecorder::FaultOver(std::uint64_t m) const {
  const FaultRecord* f = Faults();
  if (f == nullptr || m < f->first_minute) return nullptr;
  const std::uint64_t i = m - f->first_minute;
  return f->minutes.Holds(i) ? &f->minutes[i] : nullptr;
}

void PlantRecorder::UpdateMinute(std::uint64_t second, const SecondRecord& record,
                                 const std::array<double, 3>& offsets, std::int32_t pump1) {
  const std::uint64_t m = MinuteOf(second);
  const auto total = static_cast<std::uint16_t>(record.staging & kTotalMask);
  const auto pump = static_cast<std::uint8_t>(std::clamp(pump1, 0, 255));
  // The first second of a minute starts every extreme at its own value, so the minimum and maximum
  // below need no special starting value. Minute 0 is complete after this one second.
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
  // Of several reports in a minute the latest one stays, while the failure bits above add up.
  if (record.report != 0) open_.report = record.report;

  MinuteRecord& minute = minutes_.Newest();
  for (std::size_t i = 0; i < 3; ++i) {
    std::memcpy(minute.offsets[i].data(), &offsets[i], sizeof(double));
    const long double t = TemperatureOf(offsets[i]);
    // The distances count from the latest temperature, so they are worked out anew each second
    // from the exact extremes: after 20, 20.5 and 20.125 degrees, `below` is 125 and `above` 375.
    minute.below[i] = RoundUpMillis(t - open_.low[i]);
    minute.above[i] = RoundUpMillis(open_.high[i] - t);
    minute.openings[i] = {open_.opening_low[i], open_.opening_high[i], record.openings[i]};
  }
  // The two extremes come without the flow bit. The last entry carries it, and ReadMinute takes
  // its blank flow from there.
  minute.staging = {open_.staging_low, open_.staging_high, record.staging};
  minute.pump1 = {open_.pump1_low, open_.pump1_high, pump};
  // Clearing kHasOdd has FillRow build a minute's row without searching for values kept aside,
  // which may be gone by then.
  minute.flags =
      static_cast<std::uint16_t>((record.flags & ~kFailures & ~kHasOdd) | open_.failures);
  minute.report = open_.report;
}

void PlantRecorder::ReplayTo(std::uint64_t s, Replay& replay) const {
  // `next` is the second after the one `offsets` stand for. A replay at `s`, or behind it by no
  // more than one minute's boundary, is carried on. A fresh one, one already past `s` and one
  // further behind start over.
  if (replay.next == 0 || replay.next > s + 1 || MinuteOf(replay.next - 1) + 1 < MinuteOf(s)) {
    // From the last second of the minute before, which the minutes keep exactly.
    const std::uint64_t m = MinuteOf(s);
    // Minute 0 is second 0 alone, whose step counts from offsets of zero.
    if (m == 0) {
      replay.offsets = {};
      replay.next = 0;
    } else {
      // For second 150, in minute 3, this loads the offsets of second 120 and goes on at 121, so
      // 30 steps lead to the result.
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
        // OffsetCode accepted the opening only after this same addition gave the recorded bits, so
        // the steps gather no rounding error.
        replay.offsets[i] = AddOffsetIncrement(replay.offsets[i], code);
      }
    }
  }
}

// Undoes the packing, for a sampled record or for the one ReadMinute makes up. The views in the
// row can point into the buffers of `out` and into the text tracks, so they have to be used before
// `out` is filled again or more is recorded.
void PlantRecorder::FillRow(std::uint64_t t_ms, std::uint64_t second, const SecondRecord& record,
                            const std::array<double, 3>& offsets, const FaultSecond* fault,
                            RecordedRow& out) const {
  const bool odd = (record.flags & kHasOdd) != 0;
  auto odd_value = [&](std::uint8_t field) -> std::optional<std::uint64_t> {
    // The flag spares a search in seconds that kept nothing aside.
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
  // The derived pumps come first, then the values kept aside replace them. The flow is worked out
  // after both, because it follows from the pumps finally shown.
  const PumpStaging shown = ExpectedPumps(total, fault);
  row.pumps = shown.pumps;
  for (std::size_t j = 0; j < 3; ++j) {
    if (auto bits = odd_value(static_cast<std::uint8_t>(kOddPumpField + j))) {
      row.pumps[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
    }
  }
  std::uint8_t stopped = StoppedBits(shown.stopped);
  if (auto bits = odd_value(kOddStoppedField)) stopped = static_cast<std::uint8_t>(*bits);
  for (std::size_t j = 0; j < 3; ++j) row.stopped[j] = (stopped & (1 << j)) != 0;
  row.flow = (record.staging & kFlowBlank) != 0 ? std::string_view(" ")
                                                : WholeText(FlowOf(row.pumps), out.flow_text);

  // Serial 0 stands for no report. A report that was there but whose text has been dropped shows
  // the ellipsis.
  if (record.report != 0) {
    const TextTrack::Entry* report = reports_.ByShortSerial(record.report, second);
    row.report = report != nullptr ? reports_.Text(*report) : kLostText;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const TextTrack::Entry* target = targets_[i].AtSecond(second);
    row.targets[i] = target != nullptr ? targets_[i].Text(*target) : kLostText;
    out.target_values[i] = target != nullptr ? target->value : kNoValue;
    out.sensor_faulty[i] = fault != nullptr && (fault->flags & (kSensorFaulty << i)) != 0;
  }
  const FaultRecord* faults = Faults();
  if (faults == nullptr) return;
  // Before the first sample of a plant with faults there were none.
  const bool before = second < faults->first_second;
  auto text = [&](std::size_t track) {
    const TextTrack& texts = faults->texts[track];
    const TextTrack::Entry* entry = texts.AtSecond(second);
    // Once the fault record has begun, a missing entry means a dropped text, which must not look
    // like a plant without faults.
    return entry != nullptr ? texts.Text(*entry) : before ? std::string_view() : kLostText;
  };
  for (std::size_t i = 0; i < 3; ++i) row.faults[i] = text(i);
  row.pump_faults = text(3);
  if (fault == nullptr) return;
  for (std::size_t i = 0; i < 3; ++i) row.seen[i] = std::bit_cast<double>(fault->seen[i]);
}

// `s` must lie from FirstSecond() up to the newest second; nothing checks it here. Each call
// replays up to 60 steps anew, whereas the loops in Rows and Visit carry one replay along.
void PlantRecorder::ReadSecond(std::uint64_t s, RecordedRow& out) const {
  Replay replay;
  ReplayTo(s, replay);
  FillRow(s * 1000, s, seconds_[s], replay.offsets, FaultAt(s), out);
}

void PlantRecorder::ReadMinute(std::uint64_t m, RecordedRow& out) const {
  const MinuteRecord& minute = minutes_[m];
  // A minute still filling up is read as of its newest second: with 150 the newest, minute 3 gives
  // the state at 150, though its row is stamped 180000.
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
  const FaultMinute* faulty = FaultOver(m);
  FaultSecond fault{};
  if (faulty != nullptr) {
    fault = faulty->last;
    // From this speed ExpectedPumps also decides whether pump 1 shows as stopped.
    fault.pump1 = minute.pump1[2];
  }
  FillRow(m * kSecondsPerMinute * 1000, last, record, offsets, faulty != nullptr ? &fault : nullptr,
          out);
  // The minute keeps pump 1 itself; pumps 2 and 3 follow from the valve total (and the pump
  // faults of the last second).
  out.row.pumps[0] = minute.pump1[2];
}

void PlantRecorder::Rows(std::uint64_t from_ms, std::uint64_t to_ms,
                         const std::function<void(const RecordedRow&)>& row) const {
  if (NextSecond() == 0 || from_ms > to_ms) return;
  RecordedRow out;
  // Rows lie on whole seconds inside the range, so the start is rounded up and the end down: 1500
  // to 3999 gives seconds 2 and 3.
  const std::uint64_t first = (from_ms + 999) / 1000;
  const std::uint64_t last = std::min(to_ms / 1000, NextSecond() - 1);
  // Seconds are used only if they reach back to the start of the range. Otherwise all of it comes
  // as minutes, and one call does not mix the two spacings.
  if (first >= FirstSecond()) {
    Replay replay;
    for (std::uint64_t s = first; s <= last; ++s) {
      ReplayTo(s, replay);
      FillRow(s * 1000, s, seconds_[s], replay.offsets, FaultAt(s), out);
      row(out);
    }
    return;
  }
  const std::uint64_t per_minute = kSecondsPerMinute * 1000;
  const std::uint64_t m_first = std::max((from_ms + per_minute - 1) / per_minute, FirstMinute());
  // A minute is a row once its last second is in.
  const std::uint64_t complete = NextSecond() - 1;
  // With 150 the newest second, 150 / 60 gives 2, so minute 3 waits until second 180 is recorded.
  const std::uint64_t m_last = std::min(to_ms / per_minute, complete / kSecondsPerMinute);
  for (std::uint64_t m = m_first; m <= m_last; ++m) {
    ReadMinute(m, out);
    row(out);
  }
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> PlantRecorder::Span() const {
  if (NextSecond() == 0) return std::nullopt;
  // Starts at the first second of the oldest minute kept: for minute 5 that is (5 - 1) * 60 + 1 =
  // 241.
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
    // A failure is 1 or no value rather than 0, and a seen temperature counts only while its
    // sensor is faulty.
    v[kFailed1 + i] = out.failed[i] ? 1.0 : kNoValue;
    v[kSeen1 + i] = out.sensor_faulty[i] ? row.seen[i] : kNoValue;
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
    // Rounded down, so from 1500 the first visit is second 1. One second is one sample, so its
    // lowest, highest and last values coincide.
    const std::uint64_t first = std::max(from_ms / 1000, FirstSecond());
    const std::uint64_t last = std::min(to_ms / 1000, NextSecond() - 1);
    Replay replay;
    for (std::uint64_t s = first; s <= last; ++s) {
      ReplayTo(s, replay);
      FillRow(s * 1000, s, seconds_[s], replay.offsets, FaultAt(s), out);
      e.last = ValuesOf(out);
      e.min = e.max = e.last;
      visit(s * 1000, e);
    }
    return;
  }
  const std::uint64_t per_minute = kSecondsPerMinute * 1000;
  // Both ends are rounded outwards, unlike in Rows: a range of just 130000 takes in minute 2,
  // which ends at 120 s, and minute 3, even if that is still filling up.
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
      // UpTo gives the number of entries noted no later than a second, so the one in force is at
      // that number less one. Raising the number to at least 1 keeps the subtraction from wrapping
      // round when there is none.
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
    // Pumps 2 and 3 and the flow are read off the lowest and highest total of the minute. That
    // bounds them only as long as none of them falls while the total rises. Pump 1 has recorded
    // extremes of its own.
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
    // If the last second shows no flow, the lowest and highest keep the missing value copied from
    // it.
    if (!std::isnan(e.last[kFlow])) {
      e.min[kFlow] = FlowOf(low.pumps);
      e.max[kFlow] = FlowOf(high.pumps);
    }
    // With pump faults the pumps and the flow follow the total no longer: their own swings.
    if (const FaultMinute* faulty = FaultOver(m)) {
      for (std::size_t i = 0; i < 3; ++i) {
        e.min[kSeen1 + i] = faulty->seen_low[i];
        e.max[kSeen1 + i] = faulty->seen_high[i];
      }
      for (std::size_t j = 1; j < 3; ++j) {
        e.min[kPump1 + j] = faulty->pumps[j - 1][0];
        e.max[kPump1 + j] = faulty->pumps[j - 1][1];
      }
      if (!std::isnan(e.last[kFlow]) && faulty->flow[0] != kNoFlow) {
        e.min[kFlow] = faulty->flow[0];
        e.max[kFlow] = faulty->flow[1];
      }
    }
    // An unfinished minute is placed at its newest second, so that no point lies later than the
    // last sample.
    const std::uint64_t end = std::min(m * kSecondsPerMinute, NextSecond() - 1);
    visit(end * 1000, e);
  }
}

// Compares each text of a track with the spans still on: one that the text no longer names ends
// there, and a word not yet known begins one. With `external` noted at 10 s and an empty text at
// 25 s, the span runs from 10000 to 25000. A fault still on has no end.
std::vector<FaultSpan> PlantRecorder::FaultSpans(std::uint64_t from_ms, std::uint64_t to_ms) const {
  std::vector<FaultSpan> spans;
  const FaultRecord* faults = Faults();
  if (faults == nullptr || from_ms > to_ms) return spans;
  std::vector<FaultWord> words;
  std::vector<std::size_t> open;  // of `spans`, those still on at the text being read
  for (std::size_t track = 0; track < faults->texts.size(); ++track) {
    const TextTrack& texts = faults->texts[track];
    open.clear();
    for (std::size_t k = 0; k < texts.Count(); ++k) {
      const std::uint64_t at = texts[k].second * 1000;
      ReadFaultWords(texts.Text(texts[k]), track, words);
      std::erase_if(open, [&](std::size_t span) {
        const bool on = std::any_of(words.begin(), words.end(),
                                    [&](const FaultWord& w) { return w.Same(spans[span]); });
        if (!on) spans[span].to_ms = at;
        return !on;
      });
      for (const FaultWord& word : words) {
        const bool known = std::any_of(open.begin(), open.end(),
                                       [&](std::size_t span) { return word.Same(spans[span]); });
        if (known) continue;
        // Indices are kept because `spans` may move its elements as it grows. Adding the span at
        // once also makes a word repeated in the same text count as known.
        open.push_back(spans.size());
        spans.push_back(FaultSpan{word.kind, word.index, word.magnitude, at, std::nullopt});
      }
    }
  }
  // A span that ends exactly at `from_ms` is left out, one that begins at `to_ms` stays. This has
  // to wait until all tracks are read, since erasing shifts the indices in `open`. Spans with
  // equal starts then stay in track order, branches before pumps.
  std::erase_if(spans, [&](const FaultSpan& span) {
    return span.from_ms > to_ms || (span.to_ms && *span.to_ms <= from_ms);
  });
  std::stable_sort(spans.begin(), spans.end(),
                   [](const FaultSpan& a, const FaultSpan& b) { return a.from_ms < b.from_ms; });
  return spans;
}

// Marks must come in order of time, because they are looked up with UpTo. One earlier than the
// newest is refused, and one at the same millisecond is taken.
bool PlantRecorder::NoteMark(std::uint64_t t_ms, std::string_view label,
                             std::optional<std::size_t> branch) {
  std::optional<TextTrack>& marks = TheExtra().marks;
  if (!marks) {
    marks.emplace(limits_.marks, limits_.text_bytes, limits_.longest_text);
  } else if (const TextTrack::Entry* newest = marks->Newest();
             newest != nullptr && newest->second > t_ms) {
    return false;
  }
  // Its "second" is the mark's millisecond; the same label twice is two marks.
  // The branch rides in the entry's value: NaN for the whole plant.
  marks->Note(t_ms, label, 0).value =
      branch ? static_cast<double>(*branch) : std::numeric_limits<double>::quiet_NaN();
  return true;
}

void PlantRecorder::Marks(std::uint64_t from_ms, std::uint64_t to_ms,
                          const MarkVisitor& mark) const {
  if (extra_ == nullptr || !extra_->marks || from_ms > to_ms) return;
  const TextTrack& marks = *extra_->marks;
  // The number of marks before `from_ms` is the index of the first one in the range, and both ends
  // of the range are included. 0 is handled apart, as 0 - 1 would wrap round to the largest value.
  const std::size_t first = from_ms == 0 ? 0 : marks.UpTo(from_ms - 1);
  const std::size_t end = marks.UpTo(to_ms);
  for (std::size_t k = first; k < end; ++k) {
    const TextTrack::Entry& entry = marks[k];
    mark(entry.second, marks.Text(entry),
         std::isnan(entry.value) ? std::nullopt
                                 : std::optional(static_cast<std::size_t>(entry.value)));
  }
}

}  // namespace jtx
