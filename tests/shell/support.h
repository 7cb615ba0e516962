#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "tasks/timer.h"

#include <QMessageBox>

namespace jtx {

// Keeps the reports of failed ticks.
class RecordingErrors : public ExceptionHandler {
 public:
  void HandleException(TTimer& sender, const std::exception_ptr& error) override;
  std::vector<std::string> reports;
};

// Runs the event loop for about `ms` milliseconds.
void RunFor(int ms);
// Runs the event loop until `done` holds or `timeout_ms` has passed; returns `done()`.
bool RunUntil(const std::function<bool()>& done, int timeout_ms);
// Gives the loop `passes` passes without waiting.
void RunPasses(int passes);
// The smallest gap between neighbours from index `from` on; a large number for fewer than two.
long long MinGap(const std::vector<long long>& times, std::size_t from = 0);

// Posts an event to itself again and again for as long as `step` returns true.
class EventChain : public QObject {
 public:
  explicit EventChain(std::function<bool()> step) : step_(std::move(step)) {}
  void Start();

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<bool()> step_;
};

// Hands every event it receives to `seen`.
class EventRecorder : public QObject {
 public:
  explicit EventRecorder(std::function<void(QEvent*)> seen) : seen_(std::move(seen)) {}

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void(QEvent*)> seen_;
};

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

// After QCoreApplication::exit outside the main loop Qt would end every later loop at once;
// one pass of the main loop clears that.
void ClearQuit();

}  // namespace jtx
