#pragma once

#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

#include "plant/values.h"
#include "screen/control.h"

class QPainter;

namespace jtx {

class TFormCanvas;

// A control that draws on the window's client area instead of being a window of its own. The
// client area paints all of them in creation order, each clipped to its box.
class TGraphicControl : public TControl {
 public:
  TGraphicControl(std::string name, const QRect& box);

  QRect BoundsRect() const override { return box_; }
  void SetBounds(const QRect& box);
  int Left() const { return box_.left(); }
  int Top() const { return box_.top(); }
  int Width() const { return box_.width(); }
  int Height() const { return box_.height(); }

  // Hiding or showing marks the box for the next paint pass.
  Visibility& VisibleValue() { return visible_; }
  const Visibility& VisibleValue() const { return visible_; }
  bool Visible() const { return visible_.Visible(); }
  void SetVisible(bool visible) { visible_.SetVisible(visible); }
  bool IsShown() const override { return Visible(); }

  // Paints the whole control with the painter's origin on the box's top-left corner; the painter
  // is already clipped to the box.
  virtual void Paint(QPainter& painter) const = 0;
  // True when Paint sets every pixel of the box opaquely, so nothing beneath needs painting.
  virtual bool CoversBox() const { return false; }

  TFormCanvas* Canvas() const { return canvas_; }

  // What the control shows, for those who cannot see it: the value it draws as a bar, and the
  // text it draws as it reads. Neither by default.
  virtual const Gauge* ShownValue() const { return nullptr; }
  virtual std::optional<QString> ShownText() const { return std::nullopt; }

 protected:
  // Marks the box for the next paint pass.
  void Invalidate() const;
  // Paints the box on the window now, before returning.
  void RepaintNow() const;
  // The desktop colours system colours resolve to: the client area's, or the application's
  // before the control is on one.
  QPalette Palette() const;

 private:
  friend class TFormCanvas;

  QRect box_;
  Visibility visible_{true};
  ChangeNotice::Subscription shown_;
  TFormCanvas* canvas_ = nullptr;
};

}  // namespace jtx
