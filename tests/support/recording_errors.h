#pragma once

#include <exception>
#include <string>
#include <vector>

#include "tasks/timer.h"

namespace jtx::testing {

// Keeps what the application object would report, in order.
class RecordingErrors : public ExceptionHandler {
 public:
  struct Report {
    std::string timer;
    std::string class_name;
    std::string message;
  };

  void HandleException(TTimer& sender, const std::exception_ptr& error) override;

  const std::vector<Report>& Reports() const { return reports_; }
  // Each report's text as its box shows it, after the name of the task: "Timer1: text."
  std::vector<std::string> Lines() const;

 private:
  std::vector<Report> reports_;
};

}  // namespace jtx::testing
