#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTimerEvent;

namespace jtx::testing {

// Calls `check` with every message box that opens as the modal window while it lives; the box
// is closed with OK after `check` unless `check` returns false.
class ModalWatcher : public QObject {
 public:
  explicit ModalWatcher(std::function<bool(QMessageBox&)> check);
  ~ModalWatcher() override;
  int Seen() const { return seen_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  std::function<bool(QMessageBox&)> check_;
  std::vector<QPointer<QMessageBox>> handled_;  // a closed box's entry goes null
  int seen_ = 0;
  int timer_ = 0;
};

// Presses the box's only button.
void PressOk(QMessageBox& box);

}  // namespace jtx::testing
