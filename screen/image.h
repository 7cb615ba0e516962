#pragma once

#include <QImage>

#include "screen/graphic_control.h"

namespace jtx {

// A picture box: draws its picture at natural size from the box's corner, never stretched.
// Opaque pictures are copied pixel for pixel; a picture with transparency lets what lies beneath
// show where it draws nothing.
class TImage : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  const QImage& Picture() const { return picture_; }
  void SetPicture(QImage picture);

  void Paint(QPainter& painter) const override;
  bool CoversBox() const override;

 private:
  QImage picture_;
};

}  // namespace jtx
