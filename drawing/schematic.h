#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

namespace jtx {

// Natural size at `dpi` by the placeable-header rule (MulDiv, halves away from zero):
// 608 x 382 at 96, 760 x 478 at 120. Outside 1..960 dpi the size is empty.
QSize SchematicNaturalSize(int dpi);

// Paints the shapes in their order with the logical window 16000 x 10053 mapped onto pixels
// (0,0)..(size.width()-1, size.height()-1); touches no pixel no shape covers; no antialiasing;
// even-odd fill; pens one pixel wide at the natural size, scaled when larger.
void PaintSchematic(QPainter& painter, QSize size);

// The pixels of branch `branch`'s radiator (0..2: its ribs and connectors) in the picture at
// `size`, as PaintSchematic paints them; empty for another branch.
QRect RadiatorBox(int branch, QSize size);

// The schematic rendered once at the natural size for `dpi`: Format_ARGB32_Premultiplied,
// fully transparent where nothing is drawn (so the window colour shows through). Null where the
// natural size is empty.
QImage RenderSchematic(int dpi);

}  // namespace jtx
