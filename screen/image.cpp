/*
 * Draws a picture at its own size, and claims to cover the box only if the picture has no alpha
 * channel and fills it.
 */
#include "screen/image.h"

#include <QPainter>

#include <utility>

namespace jtx {

void TImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  Invalidate();
}

void TImage::Paint(QPainter& painter) const {
  if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
}

bool TImage::CoversBox() const {
  return !picture_.isNull() && !picture_.hasAlphaChannel() && picture_.width() >= Width() &&
         picture_.height() >= Height();
}

}  // namespace jtx
