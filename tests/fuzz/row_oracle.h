#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jtx::oracle {

// Reads `input` as the plant's rows, whole and in chunks of several sizes, and, when it is
// accepted, writes its rows again with RowWriter and reads them back. Describes the first
// disagreement: between the chunkings (rows, their lines, the error), between the reader and the
// table made of it, or between the rows read and the rows written from them.
std::optional<std::string> RowDisagreement(std::string_view input);

// Whether the reader accepts `input`.
bool RowsAccepted(std::string_view input);

}  // namespace jtx::oracle
