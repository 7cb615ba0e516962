/*
 * Finds the control, and its hint, under a screen position. The position is tested against the
 * viewport, then mapped to canvas coordinates, where edits are tried before painted controls.
 */
#include "screen/hint_targets.h"

namespace jtx {

const TControl* TopControlAt(const TFormCanvas& canvas, std::span<TEdit* const> edits,
                             QPoint point) {
  const TControl* top = nullptr;
  for (const TEdit* edit : edits) {
    // The loop runs on after a match, so the last edit holding the point wins.
    if (!edit->isHidden() && edit->geometry().contains(point)) top = edit;
  }
  if (top == nullptr) top = canvas.ControlAt(point);
  return top;
}

std::optional<HintTarget> HintTargetOnCanvas(const QWidget& viewport, const TFormCanvas& canvas,
                                             std::span<TEdit* const> edits, QPoint global_pos) {
  // Only the visible part of the client area counts; the scroll bars are no control.
  if (!viewport.rect().contains(viewport.mapFromGlobal(global_pos))) return std::nullopt;
  const TControl* top = TopControlAt(canvas, edits, canvas.mapFromGlobal(global_pos));
  if (top == nullptr) return std::nullopt;

  // A control without a hint still covers those beneath it; their hints are not tried.
  const QString text = top->HintText();
  if (text.isEmpty()) return std::nullopt;
  const QRect box = top->BoundsRect();
  return HintTarget{top, text, QRect(canvas.mapToGlobal(box.topLeft()), box.size())};
}

}  // namespace jtx
