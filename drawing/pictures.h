#pragma once

#include <QImage>

namespace jtx {

QImage PumpPicture(bool running);  // 25 x 25, lime disc when running, white when stopped; RGB32
QImage ConverterPicture();         // 60 x 60, the six painting steps; RGB32
QImage ApplicationIcon();          // 32 x 32 ARGB32 with transparency, a picture of our own

}  // namespace jtx
