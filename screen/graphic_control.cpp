/*
 * Turns changes of a painted control into updates of its box on the canvas; while canvas_ is null,
 * both kinds of request do nothing.
 */
#include "screen/graphic_control.h"

#include <QGuiApplication>

#include <utility>

#include "screen/form_canvas.h"

namespace jtx {

TGraphicControl::TGraphicControl(std::string name, const QRect& box)
    : TControl(std::move(name)), box_(box) {
  shown_ = visible_.Changes().Listen([this] { Invalidate(); });
}

void TGraphicControl::SetBounds(const QRect& box) {
  if (box == box_) return;
  // The old box is marked too, or the control's former pixels would stay there.
  Invalidate();
  box_ = box;
  Invalidate();
}

void TGraphicControl::Invalidate() const {
  if (canvas_ != nullptr) canvas_->update(box_);
}

void TGraphicControl::RepaintNow() const {
  if (canvas_ != nullptr) canvas_->repaint(box_);
}

QPalette TGraphicControl::Palette() const {
  if (canvas_ != nullptr) return canvas_->palette();
  return QGuiApplication::palette();
}

}  // namespace jtx
