#pragma once

#include "screen/edit.h"

namespace jtx {

// An edit box with no input mask: it behaves exactly like TEdit.
class TMaskEdit : public TEdit {
  Q_OBJECT

 public:
  using TEdit::TEdit;
};

}  // namespace jtx
