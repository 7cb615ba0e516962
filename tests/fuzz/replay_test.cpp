// The fuzzer's check, run in every build: over the kept corpus and over texts made from the
// pieces of the accepted form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "target_oracle.h"

namespace jtx {
namespace {

// The count of files is checked at the end because the loop alone would pass over an empty corpus
// directory.
TEST(TargetReadingOracle, CorpusAgrees) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JTX_FUZZ_CORPUS)) {
    // Binary mode hands every byte over unchanged; the first one picks the separator and the rest
    // is the text. An empty file counts as agreement.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const auto disagreement = oracle::Disagreement(content.str());
    EXPECT_FALSE(disagreement.has_value()) << entry.path() << ": " << *disagreement;
    ++files;
  }
  EXPECT_GT(files, 10);
}

// The seed is fixed, so a failing text comes up again on the next run with the same standard
// library. The pieces sit around the limits of the form: exponents near 499 and 500, digit runs
// around 2^64, and characters the form does not accept.
TEST(TargetReadingOracle, GeneratedTextsAgree) {
  const std::vector<std::string> pieces = {" ",
                                           "+",
                                           "-",
                                           "0",
                                           "1",
                                           "5",
                                           "9",
                                           "20",
                                           "000",
                                           "123456789",
                                           "9999999999",
                                           ",",
                                           ".",
                                           "\u066B",
                                           "e",
                                           "E",
                                           "e+",
                                           "e-",
                                           "499",
                                           "500",
                                           "4931",
                                           "4932",
                                           "4951",
                                           "4999",
                                           "x",
                                           "\t",
                                           "\u00B0",
                                           "'",
                                           "%s",
                                           "18446744073709551616",
                                           "1844674407370955161"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  int accepted = 0;
  for (int i = 0; i < 60000; ++i) {
    // The first byte selects the separator as Disagreement does: 0 is a comma, 1 a point, 2
    // U+066B. The choice passed to ReadTarget below must keep the same order, or the acceptance
    // count would be taken with another separator.
    std::string input(1, static_cast<char>(i % 3));
    // Zero pieces are possible too, which leaves an empty text after the selector byte.
    for (int k = length(random); k > 0; --k) input += pieces[piece(random)];
    const auto disagreement = oracle::Disagreement(input);
    ASSERT_FALSE(disagreement.has_value()) << *disagreement;
    if (oracle::ReadTarget(input.substr(1), i % 3 == 0 ? "," : i % 3 == 1 ? "." : "\u066B")) {
      ++accepted;
    }
  }
  // The pieces must produce both outcomes in quantity to mean anything.
  EXPECT_GT(accepted, 3000);
  // Of 60000 texts, more than 3000 must also be rejected.
  EXPECT_LT(accepted, 57000);
}

// The comparisons above show only that two readers agree; these fixed answers pin down the oracle
// by itself.
TEST(TargetReadingOracle, KnowsTheRules) {
  EXPECT_EQ(oracle::ReadTarget(" 20,5 ", ","), 20.5L);
  // A lone separator is enough to make a number: both missing digit groups count as 0.
  EXPECT_EQ(oracle::ReadTarget(",", ","), 0.0L);
  // Reading stops once the exponent has reached 500, so the last 0 of 5000 stays unread and spoils
  // the form. In 4999 the value is still 499 before the last digit, so the form is good, but the
  // number overflows. With a minus sign the same exponent underflows to an accepted zero.
  EXPECT_FALSE(oracle::ReadTarget("1e5000", ",").has_value());
  EXPECT_FALSE(oracle::ReadTarget("1e4999", ",").has_value());
  EXPECT_EQ(oracle::ReadTarget("1e-4999", ","), 0.0L);
  EXPECT_FALSE(oracle::ReadTarget("20.5", ",").has_value());
}

}  // namespace
}  // namespace jtx
