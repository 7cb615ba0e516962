// The journal fuzzer's check, run in every build over the kept corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "journal_oracle.h"

namespace jtx {
namespace {

TEST(JournalReaderOracle, CorpusAgrees) {
  int files = 0;
  int accepted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JTX_JOURNAL_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string input = content.str();
    const auto disagreement = oracle::JournalDisagreement(input);
    // The message is evaluated only when the check fails, so the empty optional is never
    // dereferenced.
    EXPECT_FALSE(disagreement.has_value()) << entry.path() << ": " << *disagreement;
    if (oracle::JournalAccepted(input)) ++accepted;
    // Beginnings of the file, from the empty one on in steps of 5 bytes, stand for journals broken
    // off anywhere: each must be accepted or refused properly.
    for (std::size_t end = 0; end < input.size(); end += 5) {
      const auto cut = oracle::JournalDisagreement(input.substr(0, end));
      ASSERT_FALSE(cut.has_value()) << entry.path() << " cut at " << end << ": " << *cut;
    }
    ++files;
  }
  EXPECT_GT(files, 5);
  EXPECT_GT(accepted, 1);
  // At least three files must be refused, so both outcomes are exercised.
  EXPECT_LT(accepted, files - 2);
}

}  // namespace
}  // namespace jtx
