// The request fuzzer's check, run in every build: over its kept corpus and over frames made from
// the pieces of requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fieldbus/request.h"
#include "request_oracle.h"

namespace jtx {
namespace {

TEST(RequestOracle, CorpusAgrees) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JTX_MODBUS_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const auto disagreement = oracle::RequestDisagreement(content.str());
    EXPECT_FALSE(disagreement.has_value()) << entry.path() << ": " << *disagreement;
    ++files;
  }
  EXPECT_GT(files, 10);
}

// Frames with a fitting header, every function the map knows and some it does not, addresses
// and counts near the edges of the map, and values of every kind.
TEST(RequestOracle, GeneratedFramesAgree) {
  std::mt19937 random(11);
  auto pick = [&](std::initializer_list<int> choices) {
    return *(choices.begin() +
             std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random));
  };
  int reads = 0;
  int writes = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string pdu;
    pdu += static_cast<char>(pick({2, 3, 4, 6, 16, 16, 1, 5, 23, 0x80}));
    const int address = pick({0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 27, 28, 0xFFFF});
    pdu += static_cast<char>(address >> 8);
    pdu += static_cast<char>(address);
    const int count = pick({0, 1, 2, 3, 4, 6, 7, 14, 125, 126, 2000});
    if (pdu[0] != 6) {
      pdu += static_cast<char>(count >> 8);
      pdu += static_cast<char>(count);
    }
    if (pdu[0] == 6 || pdu[0] == 16) {
      const int words = pdu[0] == 6 ? 1 : pick({count, count, count + 1, 0});
      if (pdu[0] == 16) pdu += static_cast<char>(2 * words + pick({0, 0, 0, 1}));
      for (int w = 0; w < words && w < 130; ++w) {
        const int word = pick({0, 215, 0x8000, 0x7FFF, 0x7FC0, 0x7F80, 0xFF80, 0x41AC, 0x0001,
                               static_cast<int>(random() & 0xFFFF)});
        pdu += static_cast<char>(word >> 8);
        pdu += static_cast<char>(word);
      }
    }
    if (pdu.size() > 253) continue;
    std::string frame = {0x12,
                         0x34,
                         0,
                         0,
                         0,
                         static_cast<char>(pdu.size() + 1),
                         static_cast<char>(pick({1, 1, 1, 0, 255, 7}))};
    frame += pdu;
    const auto disagreement = oracle::RequestDisagreement(frame);
    ASSERT_FALSE(disagreement.has_value()) << *disagreement;
    const Request r =
        DecodeRequest(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
    reads += r.kind == Request::Kind::kRead;
    writes += r.kind == Request::Kind::kWrite;
  }
  // The pieces must reach the reads and writes in quantity to mean anything.
  EXPECT_GT(reads, 2000);
  EXPECT_GT(writes, 1000);
}

}  // namespace
}  // namespace jtx
