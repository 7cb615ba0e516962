#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jtx::oracle {

// An independent reading of a target text: the accepted form by a regular expression and the
// value by MPFR, rounded to the x87 extended format. Kept apart from the program's own reader so
// that the two can be compared.
std::optional<long double> ReadTarget(std::string_view text, const std::string& separator_utf8);

// Reads `input` (first byte: which separator; the rest: the text) both ways and describes any
// disagreement: acceptance, value or the sign of zero.
std::optional<std::string> Disagreement(std::string_view input);

}  // namespace jtx::oracle
