#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "shell/hint_source.h"
#include "startup/program.h"
#include "tasks/timer.h"

class QLineEdit;

namespace jtx::testing {

// A main window for the shell without the real screen: an edit and a square that have hints,
// bare space, and the tasks a test gives it, which go with the window as its timers do.
class StandInForm : public QWidget, public HintSource {
 public:
  StandInForm();
  // With one task of its own, "Timer1", on the services the program built the form with.
  explicit StandInForm(const FormContext& context);

  std::optional<HintTarget> HintTargetAt(QPoint global_pos) const override;
  QRect Global(const QRect& r) const { return QRect(mapToGlobal(r.topLeft()), r.size()); }

  static constexpr QRect kSquare{200, 20, 50, 50};
  QLineEdit* edit;
  QWidget* square;  // a child that does not track the mouse
  std::unique_ptr<TTimer> timer;
  std::vector<std::unique_ptr<TTimer>> more;
};

}  // namespace jtx::testing
