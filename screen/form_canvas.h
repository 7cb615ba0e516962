#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "drawing/gauge_image.h"
#include "screen/colors.h"
#include "screen/graphic_control.h"

namespace jtx {

class CanvasAccessibility;

// The window's client area: fills itself with its colour and paints the graphic controls it
// owns, later ones over earlier ones. Child widgets (the edits) lie above all of them.
class TFormCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit TFormCanvas(QWidget* parent = nullptr);
  ~TFormCanvas() override;

  // Takes the control; it is painted after every control added before it.
  template <class T>
  T& Add(std::unique_ptr<T> control) {
    T& added = *control;
    Adopt(std::move(control));
    return added;
  }
  const std::vector<std::unique_ptr<TGraphicControl>>& Controls() const { return controls_; }

  // The topmost visible graphic control whose box holds `point` (client coordinates).
  const TGraphicControl* ControlAt(const QPoint& point) const;

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // The gauges' texts, shared by every gauge painted here.
  GaugeTextCache& GaugeTexts() const { return gauge_texts_; }

  // Where the accessibility layer keeps what assistive technology reads of this client area;
  // the canvas only holds it, and drops it before its controls go.
  CanvasAccessibility* Accessibility() const { return accessibility_.get(); }
  void SetAccessibility(std::shared_ptr<CanvasAccessibility> accessibility);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Adopt(std::unique_ptr<TGraphicControl> control);

  std::vector<std::unique_ptr<TGraphicControl>> controls_;
  TColor color_ = clBtnFace;
  mutable GaugeTextCache gauge_texts_;
  // After the controls, so that it goes first: it refers to them.
  std::shared_ptr<CanvasAccessibility> accessibility_;
};

}  // namespace jtx
