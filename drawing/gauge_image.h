#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

namespace jtx {

// The gauge's whole W x H box composed off-screen: black one-pixel frame, `back` interior, bar of
// n = trunc(h * (percent * 0.01)) rows (h = H - 1, capped at h - 1) in `fore` rising from row H-2,
// and the text "%d%%" in `font` drawn white into a black image at ((w - text width) div 2,
// (h - text height) div 2), clipped to the interior and combined by exclusive or. Glyph pixels are
// binary (no antialiasing). Format_RGB32.
// A size without an interior gives the frame alone; a size without pixels a null image.
QImage ComposeGaugeImage(QSize size, int percent, QColor back, QColor fore, const QFont& font);

}  // namespace jtx
