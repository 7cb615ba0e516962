/*
 * Checks how an error becomes the text of a report, whether given as a string or as a thrown
 * object.
 */
#include "tasks/report.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plant/exceptions.h"

namespace jtx {
namespace {

// Only the last character counts: one above "." gets a full stop, while "." itself and those below
// it, such as a blank or a quote, get none. Empty text stays empty.
TEST(ReportText, FullStopRule) {
  struct Case {
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {"'abc' is not a valid floating point value", "'abc' is not a valid floating point value."},
      {"Not enough timers available", "Not enough timers available."},
      {"", ""},
      {"done.", "done."},
      {"stop!", "stop!"},
      {"(x)", "(x)"},
      {"quote'", "quote'"},
      {"blank ", "blank "},
      {"minus-", "minus-"},   // 0x2D is below "."
      {"slash/", "slash/."},  // 0x2F is above
      {"digit 7", "digit 7."},
      {"colon:", "colon:."},
      {"why?", "why?."},
      {"teplota 20 \u00B0C", "teplota 20 \u00B0C."},
      {"topen\u00ED", "topen\u00ED."},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportText(c.message), c.text) << c.message;
}

TEST(ReportText, OfAnyException) {
  EXPECT_EQ(
      ReportText(std::make_exception_ptr(EConvertError("'' is not a valid floating point value"))),
      "'' is not a valid floating point value.");
  EXPECT_EQ(ReportText(std::make_exception_ptr(std::runtime_error("boom"))), "boom.");
  // An int carries no message, so a fixed text takes its place.
  EXPECT_EQ(ReportText(std::make_exception_ptr(42)), "Unknown exception.");
  EXPECT_EQ(ExceptionClassName(std::make_exception_ptr(EConvertError("x"))), "EConvertError");
}

}  // namespace
}  // namespace jtx
