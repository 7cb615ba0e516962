#pragma once

#include <QFont>

#include "screen/colors.h"

namespace jtx {

// A font as the controls carry it: face, size and style, plus a colour of its own.
struct TFont {
  QFont font;
  TColor color = clWindowText;
};

}  // namespace jtx
