/*
 * Turns each failure into text at the moment it is reported, and adds the full stop only when the
 * lines are asked for.
 */
#include "support/recording_errors.h"

#include "plant/exceptions.h"
#include "tasks/report.h"

namespace jtx::testing {

void RecordingErrors::HandleException(TTimer& sender, const std::exception_ptr& error) {
  reports_.push_back({sender.Name(), ExceptionClassName(error), ExceptionMessage(error)});
}

std::vector<std::string> RecordingErrors::Lines() const {
  std::vector<std::string> lines;
  for (const Report& r : reports_) lines.push_back(r.timer + ": " + ReportText(r.message));
  return lines;
}

}  // namespace jtx::testing
