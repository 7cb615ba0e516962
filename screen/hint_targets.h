#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>
#include <span>

#include "screen/control.h"
#include "screen/edit.h"
#include "screen/form_canvas.h"
#include "shell/hint_source.h"

namespace jtx {

// The topmost visible control at `point` (client-area coordinates): a visible edit (a window
// above everything painted; the later one where edits overlap), else the topmost painted
// control; nullptr over the bare client area.
const TControl* TopControlAt(const TFormCanvas& canvas, std::span<TEdit* const> edits,
                             QPoint point);

// The hint of the topmost visible control under `global_pos`, on a client area seen through
// `viewport`. Nothing outside the viewport, over the bare client area, or where the topmost
// control has no hint to show.
std::optional<HintTarget> HintTargetOnCanvas(const QWidget& viewport, const TFormCanvas& canvas,
                                             std::span<TEdit* const> edits, QPoint global_pos);

}  // namespace jtx
