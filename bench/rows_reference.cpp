// The reference of jtx-topeni-measure's figure: the rows' reader alone reading a file, each row
// handed to a handler that only counts it.
//   jtx-bench-rows-reference FILE
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rows/row_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jtx-bench-rows-reference FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "jtx-bench-rows-reference: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::size_t rows = 0;
  jtx::RowReader reader([&rows](const jtx::PlantRow&, std::size_t) {
    ++rows;
    return true;
  });
  const jtx::RowReader::Status status = reader.ReadFile(file);
  std::fclose(file);
  if (status != jtx::RowReader::Status::kDone) {
    std::fprintf(stderr, "jtx-bench-rows-reference: %s\n", reader.Error().c_str());
    return 1;
  }
  // What is printed depends on every row, so that none of the reading can be left out.
  std::printf("rows=%zu\n", rows);
  return 0;
}
