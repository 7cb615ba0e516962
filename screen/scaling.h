#pragma once

#include <QRect>

#include "screen/form_description.h"

namespace jtx {

// The window font's pixel height on a screen of `pixels_per_inch` logical dots per inch, from the
// form's design font and resolution.
int FontPixelSizeFor(const FormRecord& form, int pixels_per_inch);

// A control's box scaled by new_text_height / old_text_height: the left and top edges are
// scaled, and so are the right and bottom edges (left + width, top + height), so neighbouring
// boxes keep touching.
QRect ScaleBox(const QRect& box, int new_text_height, int old_text_height);

}  // namespace jtx
