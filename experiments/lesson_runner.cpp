#include "experiments/lesson_runner.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace jtx {

LessonRunner::LessonRunner(const PlantObjects& plant, std::array<TextValue*, 3> targets,
                           std::vector<LessonEvent> events, Hooks hooks, QObject* parent)
    : QObject(parent),
      plant_(plant),
      targets_(targets),
      events_(std::move(events)),
      hooks_(std::move(hooks)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &LessonRunner::Due);
  // Events at 0 are due before the first run, which comes after the event loop starts.
  Due();
}

std::optional<std::uint64_t> LessonRunner::NextAt() const {
  if (next_ >= events_.size()) return std::nullopt;
  return events_[next_].at_ms;
}

void LessonRunner::Due() {
  const std::uint64_t now = hooks_.now();
  bool first = true;
  while (next_ < events_.size() && events_[next_].at_ms <= now) {
    const LessonEvent& event = events_[next_++];
    if (first && hooks_.before) hooks_.before(now);
    first = false;
    if (hooks_.applying) hooks_.applying(event, now);
    ApplyLessonEvent(plant_, targets_, event);
    if (hooks_.applied) hooks_.applied(event, now);
  }
  Arm();
}

void LessonRunner::Arm() {
  const auto next = NextAt();
  if (!next) return;
  const std::uint64_t now = hooks_.now();
  // A precise timer may fire a hair early; Due then finds nothing and waits again.
  const std::uint64_t wait = *next > now ? *next - now : 0;
  timer_.start(static_cast<int>(std::min<std::uint64_t>(wait, std::numeric_limits<int>::max())));
}

}  // namespace jtx
