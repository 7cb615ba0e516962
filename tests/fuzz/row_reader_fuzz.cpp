// libFuzzer target: the row reader never crashes, reads the same in any chunks, and what it
// accepts reads back the same once RowWriter has written it again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "row_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;  // read byte by byte, among others
  const auto disagreement =
      jtx::oracle::RowDisagreement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (disagreement) {
    std::fprintf(stderr, "disagreement: %s\n", disagreement->c_str());
    std::abort();
  }
  return 0;
}
