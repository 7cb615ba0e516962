/*
 * Drives the Qt event loop for the shell tests: for a time, until a condition holds, or for a
 * number of passes. The objects here live off that loop, reacting to posted events or polling for
 * message boxes, so they do nothing while no loop runs.
 */
#include "support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

#include "tasks/report.h"

namespace jtx {
namespace {

const QEvent::Type kChainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

void RecordingErrors::HandleException(TTimer& sender, const std::exception_ptr& error) {
  reports.push_back(sender.Name() + ReportText(error));
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before each round, so one that already holds lets no event through. It
  // is called once more for the result and should therefore have no side effects.
  while (!done() && clock.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

void RunPasses(int passes) {
  for (int i = 0; i < passes; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long long MinGap(const std::vector<long long>& times, std::size_t from) {
  long long gap = std::numeric_limits<long long>::max();
  // For times 0, 30, 130 and 240 the result is 30 from index 0 and 100 from index 1.
  for (std::size_t i = from + 1; i < times.size(); ++i)
    gap = std::min(gap, times[i] - times[i - 1]);
  return gap;
}

void EventChain::Start() {
  QCoreApplication::postEvent(this, new QEvent(kChainEvent));
}

bool EventChain::event(QEvent* event) {
  if (event->type() != kChainEvent) return QObject::event(event);
  // The next event is posted only after the step has returned, so at most one is queued by the
  // chain itself and nothing recurses.
  if (step_()) Start();
  return true;
}

bool EventRecorder::event(QEvent* event) {
  seen_(event);
  return true;
}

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
    // An entry whose box was destroyed is null and matches nothing, so a new box at the same
    // address still counts as new.
    if (seen == box) return;
  }
  // Noted before the check runs, since a check that spins the loop lets this timer fire again for
  // the same box.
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

void ClearQuit() {
  // Queued before exec, which blocks; the call then runs inside that loop and ends it.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

}  // namespace jtx
