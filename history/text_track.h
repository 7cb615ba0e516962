#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace jtx {

// The history of a text that changes now and then (a target, the report of a failed run): its
// texts in the order they were noted, each with the second it was first seen. Bounded in the
// number of texts and in their bytes: the oldest go first. A text longer than `longest` bytes is
// kept as its beginning (cut at a character) followed by "…". Noting a text the history already
// ends with allocates nothing.
class TextTrack {
 public:
  struct Entry {
    std::uint64_t serial = 0;  // 1, 2, ... in the order noted
    std::uint64_t second = 0;  // when the text was first noted
    std::uint32_t offset = 0;  // of the kept bytes in the pool
    std::uint32_t length = 0;  // kept bytes
    std::uint64_t full_length = 0;
    std::uint64_t hash = 0;  // of the whole text
    bool cut = false;
    double value = std::numeric_limits<double>::quiet_NaN();  // the caller's, e.g. a target's
  };

  // What "…" takes in UTF-8.
  static constexpr std::uint32_t kEllipsisBytes = 3;

  TextTrack(std::uint32_t max_entries, std::uint32_t pool_bytes, std::uint32_t longest);
  TextTrack(const TextTrack&) = delete;
  TextTrack& operator=(const TextTrack&) = delete;

  // The entry of `text`: one of the newest `look_back` entries when it holds the same text,
  // else a new one noted at `second` (not before the newest entry's second).
  Entry& Note(std::uint64_t second, std::string_view text, std::size_t look_back = 1);

  bool Empty() const { return count_ == 0; }
  const Entry* Newest() const { return count_ ? &At(count_ - 1) : nullptr; }
  // The newest entry noted at or before `second`; nullptr when none is kept.
  const Entry* AtSecond(std::uint64_t second) const;
  // The kept entry of that serial, or nullptr.
  const Entry* BySerial(std::uint64_t serial) const;
  // A serial in 16 bits, never 0; ByShortSerial finds the entry back, given a second at which it
  // was in use, as long as fewer than 65535 texts have been noted since.
  static std::uint16_t ShortSerial(std::uint64_t serial) {
    return static_cast<std::uint16_t>((serial - 1) % 65535 + 1);
  }
  const Entry* ByShortSerial(std::uint16_t serial, std::uint64_t second) const;
  // How many kept entries were noted at or before `second`.
  std::size_t UpTo(std::uint64_t second) const;
  std::string_view Text(const Entry& entry) const {
    return {pool_.get() + entry.offset, entry.length};
  }
  // Kept entries, oldest first.
  std::size_t Count() const { return count_; }
  const Entry& operator[](std::size_t i) const { return At(i); }

  std::size_t Bytes() const;

 private:
  const Entry& At(std::size_t i) const { return entries_[(first_ + i) % max_entries_]; }
  bool Holds(const Entry& entry, std::string_view text, std::optional<std::uint64_t>& hash) const;
  void DropOldest();
  std::uint32_t Reserve(std::uint32_t bytes);

  std::uint32_t max_entries_;
  std::uint32_t pool_bytes_;
  std::uint32_t longest_;
  std::unique_ptr<Entry[]> entries_;
  std::unique_ptr<char[]> pool_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint32_t write_ = 0;  // where the next text goes in the pool
  std::uint64_t next_serial_ = 1;
};

}  // namespace jtx
