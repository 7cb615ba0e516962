// libFuzzer target: the journal reader never crashes, names the line of every refusal, and what it
// accepts keeps its own rules and reads back the same once written again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "journal_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto disagreement =
      jtx::oracle::JournalDisagreement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (disagreement) {
    std::fprintf(stderr, "disagreement: %s\n", disagreement->c_str());
    std::abort();
  }
  return 0;
}
