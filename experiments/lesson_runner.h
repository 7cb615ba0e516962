#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lesson/lesson.h"
#include "plant/plant.h"

namespace jtx {

// A lesson's events on a plant whose tasks run on the wall clock, as the window's do: each is
// applied once the plant's time has reached its own, at the first moment the event loop lets it
// (like a run that comes late, at a time a little after its own), in the lesson's order. One
// precise single-shot timer waits for the next event; nothing else wakes.
class LessonRunner : public QObject {
 public:
  struct Hooks {
    std::function<std::uint64_t()> now;  // plant time, ms
    // Before the events of a moment change anything: whatever keeps what stood until then.
    std::function<void(std::uint64_t t_ms)> before;
    // Around each event, with the moment it is applied at: who tells where a change came from,
    // who notes what happened.
    std::function<void(const LessonEvent& event, std::uint64_t t_ms)> applying;
    std::function<void(const LessonEvent& event, std::uint64_t t_ms)> applied;
  };

  // `targets` are the texts the plant's targets are read from; the events in time order.
  LessonRunner(const PlantObjects& plant, std::array<TextValue*, 3> targets,
               std::vector<LessonEvent> events, Hooks hooks, QObject* parent = nullptr);

  // The events applied so far.
  std::size_t Applied() const { return next_; }
  // When the next one is due, if one is left.
  std::optional<std::uint64_t> NextAt() const;

 private:
  void Due();
  void Arm();

  const PlantObjects& plant_;
  std::array<TextValue*, 3> targets_;
  std::vector<LessonEvent> events_;
  Hooks hooks_;
  std::size_t next_ = 0;
  QTimer timer_;
};

}  // namespace jtx
