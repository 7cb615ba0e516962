/*
 * Builds a small window with two hinted areas and answers hint lookups by mapping the global point
 * into it.
 */
#include "support/stand_in_form.h"

#include <QLineEdit>
#include <QString>

namespace jtx::testing {

StandInForm::StandInForm() {
  setWindowTitle(QStringLiteral("stand-in"));
  resize(400, 300);
  edit = new QLineEdit(this);
  edit->setGeometry(20, 20, 100, 21);
  square = new QWidget(this);
  square->setGeometry(kSquare);
}

// Delegates first, so the children exist before the timer is made.
StandInForm::StandInForm(const FormContext& context) : StandInForm() {
  timer = std::make_unique<TTimer>(context.timers, context.errors, "Timer1");
}

std::optional<HintTarget> StandInForm::HintTargetAt(QPoint global_pos) const {
  const QPoint p = mapFromGlobal(global_pos);
  if (edit->geometry().contains(p)) {
    return HintTarget{edit, QStringLiteral("zadej teplotu"), Global(edit->geometry())};
  }
  // Bare space gives no hint; areas go back in global coordinates.
  if (kSquare.contains(p)) return HintTarget{square, QStringLiteral("průtok"), Global(kSquare)};
  return std::nullopt;
}

}  // namespace jtx::testing
