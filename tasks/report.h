#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace jtx {

// The text of the error report of a failed task: the message, with "." appended when it is not
// empty and its last character is above "." in code order.
std::string ReportText(std::string_view message);
std::string ReportText(const std::exception_ptr& error);

}  // namespace jtx
