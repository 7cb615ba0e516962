/*
 * Stores a control's hint, calls HintChanged when the text differs, and cuts it at the first bar
 * for display and for naming, with name_ as fallback.
 */
#include "screen/control.h"

namespace jtx {

void TControl::SetHint(const QString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  HintChanged();
}

QString TControl::ShortHint() const {
  const qsizetype bar = hint_.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint_ : hint_.left(bar);
}

QString TControl::HintText() const {
  return show_hint_ ? ShortHint() : QString();
}

QString TControl::AccessibleName() const {
  const QString hint = ShortHint();
  if (!hint.trimmed().isEmpty()) return hint;
  return QString::fromStdString(name_);
}

}  // namespace jtx
