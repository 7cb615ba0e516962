#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace jtx {

// What the hint display needs of a window: the control that takes part under a point.
struct HintTarget {
  const void* control = nullptr;  // identity only: the topmost control under the point
  QString text;                   // its hint, already cut at the first "|"
  QRect global_bounds;            // the control's box in global screen coordinates
};

class HintSource {
 public:
  virtual ~HintSource() = default;
  // The topmost visible control under `global_pos` when it has a hint to show; nothing when the
  // topmost control has none, or the point is over the bare window.
  virtual std::optional<HintTarget> HintTargetAt(QPoint global_pos) const = 0;
};

}  // namespace jtx
