#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plant/faults.h"
#include "plant/numbers.h"
#include "plant/plant.h"

namespace jtx {

// One timed event of a lesson: a target's text changed, or a fault or disturbance switched.
struct LessonEvent {
  std::uint64_t at_ms = 0;
  bool is_target = false;
  std::size_t branch = 0;     // of a target: 0..2
  std::string text;           // of a target
  FaultSwitch fault;          // else
  bool from_options = false;  // given on a command line (--at), not by a lesson

  bool operator==(const LessonEvent&) const = default;
};

// A lesson as a teacher writes it: what it is, how the plant starts, what happens when.
struct Lesson {
  std::string title;
  std::string description;
  std::optional<std::uint64_t> duration_ms;  // plant time to run, for the simulator
  std::optional<std::uint64_t> seed;         // of the sensors' noise
  std::optional<DecimalSeparator> separator;
  std::array<std::optional<std::string>, 3> targets;
  std::vector<LessonEvent> events;  // in time order

  bool HasFaults() const;
  bool operator==(const Lesson&) const = default;
};

struct ReadLessonResult {
  std::optional<Lesson> lesson;  // empty on error
  std::string error;             // "FILE:LINE:COLUMN: what is wrong"
};

// Reads a lesson from its TOML text; `name` names the file in messages. Keys it does not know, a
// fault that does not exist, a time that goes backwards, a magnitude out of its range: refused.
[[nodiscard]] ReadLessonResult ReadLesson(std::string_view text, std::string_view name);
// The same from a file (at most 1 MiB).
[[nodiscard]] ReadLessonResult ReadLessonFile(const std::string& path);

// What an event does to the plant: a target's text (one of `targets`, the texts the plant reads
// its targets from) changes as if typed, a fault switches (it takes effect at the next run of the
// task it concerns).
void ApplyLessonEvent(const PlantObjects& plant, const std::array<TextValue*, 3>& targets,
                      const LessonEvent& event);

// The lesson as a TOML text that reads back as the same lesson.
std::string WriteLesson(const Lesson& lesson);

// A plant time as a lesson writes it: "m:ss", "h:mm:ss", with ".mmm" where it has milliseconds.
std::string LessonTime(std::uint64_t ms);
// A time as a lesson may give it: whole milliseconds, or "mm:ss" / "h:mm:ss" with optional ".mmm".
[[nodiscard]] std::optional<std::uint64_t> ParseLessonTime(std::string_view text);

}  // namespace jtx
