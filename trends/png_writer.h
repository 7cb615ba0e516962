#pragma once

#include <QIODevice>
#include <QImage>

namespace jtx {

// Writes `image` as an 8-bit RGB PNG: every row with the Sub filter and zlib at its fastest
// level. A chart is mostly flat colour, which that packs nearly as small as the best filters at
// a fraction of their time. `dpi` goes into the file, so that a picture for print prints at its
// size. False when it could not be made or `out` refused a write.
bool WritePng(const QImage& image, int dpi, QIODevice& out);

}  // namespace jtx
