/*
 * Turns the Qt event loop for a while, until a condition holds or for a few passes, so that tests
 * can wait without blocking the application.
 */
#include "support/event_loop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace jtx::testing {

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  // Asked once more, so a condition met during the last slice still counts.
  return done();
}

void RunPasses(int passes) {
  for (int i = 0; i < passes; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Settle() {
  RunPasses(2);
}

void ClearQuit() {
  // The zero timer fires only inside exec, so exit ends this very loop.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

}  // namespace jtx::testing
