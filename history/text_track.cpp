#include "history/text_track.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace jtx {
namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";

// Within the process only, so the standard library's hash of bytes does, and fast.
std::uint64_t Hash(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

// The longest beginning of `text` within `bytes` that ends at a character boundary of UTF-8.
std::size_t CutAt(std::string_view text, std::size_t bytes) {
  std::size_t n = std::min(bytes, text.size());
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool Overlaps(const TextTrack::Entry& e, std::uint32_t from, std::uint32_t bytes) {
  return e.length > 0 && bytes > 0 && e.offset < from + bytes && from < e.offset + e.length;
}

}  // namespace

TextTrack::TextTrack(std::uint32_t max_entries, std::uint32_t pool_bytes, std::uint32_t longest)
    : max_entries_(std::max<std::uint32_t>(1, max_entries)),
      pool_bytes_(std::max(pool_bytes, kEllipsisBytes + 1)),
      longest_(std::clamp(longest, kEllipsisBytes + 1, pool_bytes_)),
      entries_(new Entry[max_entries_]),
      // Left uninitialised: its pages are touched only as texts come.
      pool_(new char[pool_bytes_]) {}

std::size_t TextTrack::Bytes() const {
  return sizeof(Entry) * max_entries_ + pool_bytes_;
}

bool TextTrack::Holds(const Entry& entry, std::string_view text,
                      std::optional<std::uint64_t>& hash) const {
  if (entry.full_length != text.size()) return false;
  const std::string_view kept = Text(entry);
  if (!entry.cut) return kept == text;
  const std::size_t prefix = entry.length - kEllipsisBytes;
  if (std::memcmp(kept.data(), text.data(), prefix) != 0) return false;
  if (!hash) hash = Hash(text);
  return entry.hash == *hash;
}

TextTrack::Entry& TextTrack::Note(std::uint64_t second, std::string_view text,
                                  std::size_t look_back) {
  const bool long_text = text.size() > longest_;
  std::optional<std::uint64_t> hash;  // of a long text, once needed
  for (std::size_t k = 0; k < std::min(look_back, count_); ++k) {
    Entry& entry = entries_[(first_ + count_ - 1 - k) % max_entries_];
    if (Holds(entry, text, hash)) return entry;
  }

  const std::size_t keep = long_text ? CutAt(text, longest_ - kEllipsisBytes) : text.size();
  const auto bytes = static_cast<std::uint32_t>(keep + (long_text ? kEllipsisBytes : 0));
  if (count_ == max_entries_) DropOldest();
  const std::uint32_t offset = Reserve(bytes);
  std::memcpy(pool_.get() + offset, text.data(), keep);
  if (long_text) std::memcpy(pool_.get() + offset + keep, kEllipsis, kEllipsisBytes);

  Entry& entry = entries_[(first_ + count_) % max_entries_];
  ++count_;
  entry = Entry{};
  entry.serial = next_serial_++;
  entry.second = second;
  entry.offset = offset;
  entry.length = bytes;
  entry.full_length = text.size();
  entry.hash = !long_text ? 0 : hash ? *hash : Hash(text);
  entry.cut = long_text;
  return entry;
}

void TextTrack::DropOldest() {
  first_ = (first_ + 1) % max_entries_;
  --count_;
}

// Texts lie in the pool in the order they were noted, wrapping to its start where one does not
// fit at its end; so the texts a new one overwrites are always the oldest.
std::uint32_t TextTrack::Reserve(std::uint32_t bytes) {
  // The oldest entry that holds bytes, and how many entries come up to and including it.
  auto oldest_with_bytes = [this]() -> std::size_t {
    std::size_t k = 0;
    while (k < count_ && At(k).length == 0) ++k;
    return k;
  };
  if (write_ + bytes > pool_bytes_) {
    // The texts between here and the end are older than every text at the start.
    for (std::size_t k = oldest_with_bytes(); k < count_ && At(k).offset >= write_;
         k = oldest_with_bytes()) {
      for (std::size_t j = 0; j <= k; ++j) DropOldest();
    }
    write_ = 0;
  }
  for (std::size_t k = oldest_with_bytes(); k < count_ && Overlaps(At(k), write_, bytes);
       k = oldest_with_bytes()) {
    for (std::size_t j = 0; j <= k; ++j) DropOldest();
  }
  const std::uint32_t offset = write_;
  write_ += bytes;
  return offset;
}

std::size_t TextTrack::UpTo(std::uint64_t second) const {
  // The entries' seconds never decrease.
  std::size_t lo = 0;
  std::size_t hi = count_;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (At(mid).second <= second) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const TextTrack::Entry* TextTrack::AtSecond(std::uint64_t second) const {
  const std::size_t n = UpTo(second);
  return n > 0 ? &At(n - 1) : nullptr;
}

const TextTrack::Entry* TextTrack::BySerial(std::uint64_t serial) const {
  if (count_ == 0) return nullptr;
  const std::uint64_t oldest = At(0).serial;
  if (serial < oldest || serial > At(count_ - 1).serial) return nullptr;
  return &At(static_cast<std::size_t>(serial - oldest));
}

const TextTrack::Entry* TextTrack::ByShortSerial(std::uint16_t serial, std::uint64_t second) const {
  if (count_ == 0 || serial == 0) return nullptr;
  const std::uint64_t newest = At(count_ - 1).serial;
  const std::uint64_t back = (ShortSerial(newest) + 65535u - serial) % 65535u;
  if (back >= newest) return nullptr;
  const Entry* entry = BySerial(newest - back);
  // A newer text whose serial reads alike came into use only after that second.
  return entry != nullptr && entry->second <= second ? entry : nullptr;
}

}  // namespace jtx
