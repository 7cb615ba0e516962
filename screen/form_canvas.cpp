#include "screen/form_canvas.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

#include "screen/edit.h"

namespace jtx {

TFormCanvas::TFormCanvas(QWidget* parent) : QWidget(parent) {
  // Everything the canvas paints is opaque: the colour fill comes first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TFormCanvas::~TFormCanvas() {
  // It refers to the controls and hears their values: it goes while they are all still here.
  accessibility_.reset();
}

void TFormCanvas::SetAccessibility(std::shared_ptr<CanvasAccessibility> accessibility) {
  accessibility_ = std::move(accessibility);
}

void TFormCanvas::Adopt(std::unique_ptr<TGraphicControl> control) {
  control->canvas_ = this;
  controls_.push_back(std::move(control));
  controls_.back()->Invalidate();
}

const TGraphicControl* TFormCanvas::ControlAt(const QPoint& point) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && (*it)->BoundsRect().contains(point)) return it->get();
  }
  return nullptr;
}

void TFormCanvas::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TFormCanvas::paintEvent(QPaintEvent* event) {
  // An edit box paints every pixel of itself, and Qt paints it right after this: a repaint of
  // an edit alone (a caret blink, a new readout) needs nothing painted beneath it.
  QRegion uncovered = event->region();
  for (const QObject* child : children()) {
    const auto* edit = qobject_cast<const TEdit*>(child);
    if (edit != nullptr && edit->isVisible()) uncovered -= edit->geometry();
  }
  if (uncovered.isEmpty()) return;

  QPainter painter(this);
  const QRegion& region = event->region();
  painter.fillRect(event->rect(), ResolveColor(color_, palette()));

  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const TGraphicControl& control = *controls_[i];
    if (!control.Visible()) continue;
    const QRect box = control.BoundsRect();
    const QRect needed = region.intersected(box).boundingRect();
    if (needed.isEmpty()) continue;
    // A later opaque control over the whole needed part would paint every pixel again.
    bool hidden = false;
    for (std::size_t j = i + 1; j < controls_.size() && !hidden; ++j) {
      const TGraphicControl& above = *controls_[j];
      hidden = above.Visible() && above.CoversBox() && above.BoundsRect().contains(needed);
    }
    if (hidden) continue;

    painter.save();
    painter.setClipRect(box);
    painter.translate(box.topLeft());
    control.Paint(painter);
    painter.restore();
  }
}

}  // namespace jtx
