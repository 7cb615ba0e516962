/*
 * Polls for the active modal message box from a timer, which keeps firing inside the nested loop
 * of a box's exec, and hands each box to the check once.
 */
#include "support/modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimerEvent>

#include <utility>

namespace jtx::testing {

ModalWatcher::ModalWatcher(std::function<bool(QMessageBox&)> check) : check_(std::move(check)) {
  timer_ = startTimer(20);
}

ModalWatcher::~ModalWatcher() {
  killTimer(timer_);
}

void ModalWatcher::timerEvent(QTimerEvent*) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  for (const QPointer<QMessageBox>& seen : handled_) {
    if (seen == box) return;
  }
  // Recorded before the check, so a timer tick during a check that runs the event loop doesn't
  // handle the box twice.
  handled_.push_back(box);
  ++seen_;
  if (check_(*box)) PressOk(*box);
}

void PressOk(QMessageBox& box) {
  const QList<QAbstractButton*> buttons = box.buttons();
  if (!buttons.isEmpty()) {
    buttons.first()->click();
  } else {
    box.reject();
  }
}

}  // namespace jtx::testing
