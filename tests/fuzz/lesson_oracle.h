#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jtx::oracle {

// Reads `input` as a lesson; when it is accepted, writes it again and reads that back. Describes
// the first disagreement: a refusal without a place ("FILE:LINE:COLUMN: "), a lesson that does not
// read back as itself, or one that breaks its own rules (events out of time order, a fault that
// does not exist, a magnitude out of its range).
std::optional<std::string> LessonDisagreement(std::string_view input);

bool LessonAccepted(std::string_view input);

}  // namespace jtx::oracle
