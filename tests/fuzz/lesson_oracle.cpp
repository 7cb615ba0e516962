/*
 * Reads a lesson under a fixed file name, checks its events against the rules, then writes it and
 * reads it back to compare the two values. A refused input passes if its message gives a usable
 * place, so the name handed to the reader and the one the check expects must be the same constant.
 */
#include "lesson_oracle.h"

#include <cctype>

#include "lesson/lesson.h"

namespace jtx::oracle {
namespace {

constexpr std::string_view kName = "fuzzed.toml";

// "fuzzed.toml:LINE:COLUMN: " with both numbers from 1.
bool HasPlace(const std::string& error) {
  if (!error.starts_with(std::string(kName) + ":")) return false;
  std::size_t at = kName.size() + 1;
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = at;
    while (at < error.size() && std::isdigit(static_cast<unsigned char>(error[at]))) ++at;
    // In "fuzzed.toml:3:14: " the first round takes 3 and its colon, the second 14 and its colon,
    // which leaves `at` on the space.
    if (at == start || error[start] == '0' || at >= error.size() || error[at] != ':') return false;
    ++at;
  }
  return at < error.size() && error[at] == ' ';
}

}  // namespace

std::optional<std::string> LessonDisagreement(std::string_view input) {
  const ReadLessonResult read = ReadLesson(input, kName);
  if (!read.lesson) {
    // An input refused for its length as a whole has no line or column to name.
    if (read.error.starts_with(std::string(kName) + ": longer than")) return std::nullopt;
    if (!HasPlace(read.error)) return "a refusal without its place: " + read.error;
    return std::nullopt;
  }
  const Lesson& lesson = *read.lesson;
  for (std::size_t i = 0; i < lesson.events.size(); ++i) {
    const LessonEvent& e = lesson.events[i];
    // Events at the same time are allowed; only a step back is not.
    if (i > 0 && e.at_ms < lesson.events[i - 1].at_ms) return "events out of time order";
    if (e.is_target && e.branch > 2) return "a target of no branch";
    if (!e.is_target && !FaultExists(e.fault.kind, e.fault.index)) return "a fault that is none";
    if (!e.is_target && e.fault.on && !MagnitudeFits(e.fault.kind, e.fault.magnitude)) {
      return "a magnitude out of its range";
    }
  }
  const std::string written = WriteLesson(lesson);
  const ReadLessonResult again = ReadLesson(written, kName);
  if (!again.lesson) return "the lesson written again is refused: " + again.error;
  if (!(*again.lesson == lesson)) return "the lesson written again reads otherwise:\n" + written;
  return std::nullopt;
}

bool LessonAccepted(std::string_view input) {
  return ReadLesson(input, kName).lesson.has_value();
}

}  // namespace jtx::oracle
