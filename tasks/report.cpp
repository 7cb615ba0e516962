#include "tasks/report.h"

#include "plant/exceptions.h"

namespace jtx {

std::string ReportText(std::string_view message) {
  std::string text(message);
  // Bytes compare unsigned, so every letter of a multi-byte character counts as above ".".
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

std::string ReportText(const std::exception_ptr& error) {
  return ReportText(ExceptionMessage(error));
}

}  // namespace jtx
