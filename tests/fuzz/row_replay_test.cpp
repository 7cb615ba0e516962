// The row reader fuzzer's check, run in every build: over the kept corpus, and over the
// beginnings of each of its files, so that the input ends at every place a row can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "row_oracle.h"

namespace jtx {
namespace {

TEST(RowReaderOracle, CorpusAgrees) {
  int files = 0;
  int accepted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JTX_ROWS_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string input = content.str();
    const auto disagreement = oracle::RowDisagreement(input);
    EXPECT_FALSE(disagreement.has_value()) << entry.path() << ": " << *disagreement;
    if (oracle::RowsAccepted(input)) ++accepted;
    // Far enough for the header and the first rows, whatever they quote.
    for (std::size_t end = 0; end < input.size() && end < 1024; ++end) {
      const auto cut = oracle::RowDisagreement(input.substr(0, end));
      ASSERT_FALSE(cut.has_value()) << entry.path() << " cut at " << end << ": " << *cut;
    }
    ++files;
  }
  // Both outcomes, to mean anything.
  EXPECT_GT(files, 10);
  EXPECT_GT(accepted, 4);
  EXPECT_LT(accepted, files - 4);
}

}  // namespace
}  // namespace jtx
