#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace jtx {

// Base of the program's own failures: a class name (shown by the last-resort report) and a
// message (shown by the error report of a failed task).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text that is not a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// A whole-number conversion out of the 64-bit range.
class EInvalidOp : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

// The message of any exception: ours, a standard one, or something unknown.
std::string ExceptionMessage(const std::exception_ptr& error);
// The class name for the last-resort report.
std::string ExceptionClassName(const std::exception_ptr& error);

}  // namespace jtx
