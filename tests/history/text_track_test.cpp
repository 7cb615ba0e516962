#include "history/text_track.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace jtx {
namespace {

// Texts of random lengths (empty ones too) noted into a small pool: whatever is still kept reads
// back exactly, the kept ones are the newest, and the bytes never exceed the pool.
TEST(TextTrack, KeepsTheNewestTextsIntactWithinItsPool) {
  std::mt19937 random(7);
  TextTrack track(16, 200, 60);
  std::deque<std::pair<std::uint64_t, std::string>> noted;  // serial, text
  for (std::uint64_t second = 0; second < 3000; ++second) {
    std::string text(random() % 61, 'a');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    const TextTrack::Entry& entry = track.Note(second, text);
    if (noted.empty() || entry.serial != noted.back().first) noted.emplace_back(entry.serial, text);
    std::size_t kept_bytes = 0;
    for (std::size_t i = 0; i < track.Count(); ++i) kept_bytes += track[i].length;
    ASSERT_LE(kept_bytes, 200u);
    ASSERT_LE(track.Count(), 16u);
    ASSERT_GE(track.Count(), 1u);
    const std::size_t newest = noted.size() - 1;
    for (std::size_t i = 0; i < track.Count(); ++i) {
      const TextTrack::Entry& kept = track[track.Count() - 1 - i];
      ASSERT_EQ(kept.serial, noted[newest - i].first);
      ASSERT_EQ(track.Text(kept), noted[newest - i].second) << "second " << second;
    }
  }
}

TEST(TextTrack, AnEqualTextIsTheSameEntry) {
  TextTrack track(8, 1000, 100);
  const std::uint64_t a = track.Note(0, "20").serial;
  EXPECT_EQ(track.Note(1, "20").serial, a);
  const std::uint64_t b = track.Note(2, "abc").serial;
  EXPECT_NE(b, a);
  // Looking one back finds only the newest; looking further finds the text before it too.
  EXPECT_NE(track.Note(3, "20").serial, a);
  EXPECT_EQ(track.Note(4, "abc", 2).serial, b);
  EXPECT_EQ(track.Count(), 3u);
  EXPECT_EQ(track.AtSecond(1)->serial, a);
  EXPECT_EQ(track.AtSecond(2)->serial, b);
  EXPECT_EQ(track.AtSecond(100)->second, 3u);
}

// A text longer than the limit is kept as its beginning, cut between characters, and "…"; the
// same long text again is still the same entry, one differing only after the cut is not.
TEST(TextTrack, ALongTextIsCutAtACharacter) {
  TextTrack track(8, 1000, 10);
  const std::string text = "abcdefé" + std::string(50, 'x');  // é is two bytes, at 6 and 7
  const TextTrack::Entry& entry = track.Note(0, text);
  EXPECT_TRUE(entry.cut);
  EXPECT_EQ(entry.full_length, text.size());
  EXPECT_EQ(track.Text(entry), "abcdef\xE2\x80\xA6");  // 7 bytes would split the é
  EXPECT_EQ(track.Note(1, text).serial, entry.serial);
  EXPECT_NE(track.Note(2, text.substr(0, text.size() - 1) + "y").serial, entry.serial);
}

// Serials in 16 bits name the right text across their wrap, and not one that came after.
TEST(TextTrack, ShortSerialsFindTheirTextAcrossTheWrap) {
  TextTrack track(4, 1000, 100);
  std::uint16_t old_short = 0;
  for (std::uint64_t n = 1; n <= 70000; ++n) {
    const TextTrack::Entry& e = track.Note(n, std::to_string(n));
    EXPECT_NE(TextTrack::ShortSerial(e.serial), 0);
    if (n == 69998) old_short = TextTrack::ShortSerial(e.serial);
  }
  const TextTrack::Entry* found = track.ByShortSerial(old_short, 69998);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(track.Text(*found), "69998");
  // 65535 texts earlier the same short serial named a text no longer kept.
  EXPECT_EQ(track.ByShortSerial(TextTrack::ShortSerial(70000), 69999), nullptr);
  EXPECT_EQ(track.ByShortSerial(TextTrack::ShortSerial(4465), 4465), nullptr);
  EXPECT_EQ(track.ByShortSerial(0, 70000), nullptr);
}

}  // namespace
}  // namespace jtx
