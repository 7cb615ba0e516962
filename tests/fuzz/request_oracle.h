#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jtx::oracle {

// Decodes `frame` as the server does and checks what became of it: a read or a write is exactly
// the frame it stands for (encoded again from what was decoded, byte for byte), stays in the
// map and writes only targets with values they accept, whose texts read back as written; an
// exception has one of the codes the device answers with; only a frame whose header does not
// fit it is malformed. Describes the first thing wrong.
std::optional<std::string> RequestDisagreement(std::string_view frame);

}  // namespace jtx::oracle
