// libFuzzer target: the Modbus request decoder, against what a decoded request must be.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "request_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto disagreement =
      jtx::oracle::RequestDisagreement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (disagreement) {
    std::fprintf(stderr, "disagreement: %s\n", disagreement->c_str());
    std::abort();
  }
  return 0;
}
