// libFuzzer target: the program's reading of a target text against the independent oracle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "target_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2000) return 0;  // the regular expression recurses per character
  const auto disagreement =
      jtx::oracle::Disagreement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (disagreement) {
    std::fprintf(stderr, "disagreement: %s\n", disagreement->c_str());
    std::abort();
  }
  return 0;
}
