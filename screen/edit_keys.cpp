/*
 * Maps a key code to its handling with a stateless switch; kOwn and kNothing hand the code back
 * unchanged.
 */
#include "screen/edit_keys.h"

#include <Qt>

namespace jtx {

BoxKeyAction BoxKeyFor(int key) {
  switch (key) {
    case Qt::Key_Up:
      return {BoxKey::kAs, Qt::Key_Left};
    case Qt::Key_Down:
      return {BoxKey::kAs, Qt::Key_Right};
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return {BoxKey::kNothing, key};
    default:
      return {BoxKey::kOwn, key};
  }
}

}  // namespace jtx
