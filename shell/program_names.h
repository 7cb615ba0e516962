#pragma once

namespace jtx {

// The caption of the error reports and the label of the taskbar entry.
inline constexpr const char* kApplicationTitle = "JTX-topení";
// The desktop file name and the window class; what the program calls itself on stderr.
inline constexpr const char* kProgramName = "jtx-topeni";

}  // namespace jtx
