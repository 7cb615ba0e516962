#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jtx::oracle {

// Reads `input` as a journal; when it is accepted, writes its lines again and reads them back.
// Describes the first disagreement: a refusal that names no line ("line N: "), a journal that does
// not read back as itself, or one that breaks its own rules (events going back in time, a branch
// or a fault that does not exist, a magnitude out of its range, an end before its samples).
std::optional<std::string> JournalDisagreement(std::string_view input);

bool JournalAccepted(std::string_view input);

}  // namespace jtx::oracle
