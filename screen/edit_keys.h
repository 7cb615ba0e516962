#pragma once

#include <optional>

namespace jtx {

// What a key does in a one-line edit box as the classic platform has it: Up acts as Left and Down
// as Right, with their modifiers (Shift extends the selection the same way); PageUp and PageDown
// do nothing. Neither reaches anything around the box: the layout never scrolls from the
// keyboard.
enum class BoxKey {
  kOwn,      // the box handles the key itself
  kAs,       // handled as the key given by BoxKeyFor
  kNothing,  // taken, and nothing happens
};

struct BoxKeyAction {
  BoxKey action;
  int key;  // the Qt::Key to handle it as, for kAs
};

BoxKeyAction BoxKeyFor(int key);

}  // namespace jtx
