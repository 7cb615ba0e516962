// The lesson fuzzer's check, run in every build over the kept corpus and the shipped lessons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lesson_oracle.h"

namespace jtx {
namespace {

TEST(LessonReaderOracle, CorpusAndShippedLessonsAgree) {
  int files = 0;
  int accepted = 0;
  // The shipped lessons go through the same checks as the corpus, so a change to the reader or
  // writer that breaks one shows up here.
  for (const char* folder : {JTX_LESSON_CORPUS, JTX_LESSONS}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      const std::string input = content.str();
      const auto disagreement = oracle::LessonDisagreement(input);
      EXPECT_FALSE(disagreement.has_value()) << entry.path() << ": " << *disagreement;
      if (oracle::LessonAccepted(input)) ++accepted;
      // Cuts every 7 bytes, starting with the empty input, try lessons that end in the middle of a
      // word or value.
      for (std::size_t end = 0; end < input.size(); end += 7) {
        const auto cut = oracle::LessonDisagreement(input.substr(0, end));
        ASSERT_FALSE(cut.has_value()) << entry.path() << " cut at " << end << ": " << *cut;
      }
      ++files;
    }
  }
  // These bounds keep the test from passing over an empty folder: at least nine files, four
  // accepted and four refused.
  EXPECT_GT(files, 8);
  EXPECT_GT(accepted, 3);
  EXPECT_LT(accepted, files - 3);
}

}  // namespace
}  // namespace jtx
