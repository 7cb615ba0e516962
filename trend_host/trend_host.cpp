#include "trend_host/trend_host.h"

#include <QMetaObject>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace jtx {

TrendHost::TrendHost(const PlantObjects& plant, TrendViewMaker make, QObject* parent)
    : QObject(parent),
      make_(std::move(make)),
      recording_(recorder_, plant, [this] { return Now(); }) {
  clock_.start();
}

TrendHost::~TrendHost() {
  for (QPointer<TrendView>& window : windows_) delete window.data();
}

void TrendHost::BeforeRun(std::size_t task) {
  recording_.BeforeRun(task);
  RefreshSoon();
}

void TrendHost::RunFailed(std::size_t task, const std::exception_ptr& error) {
  recording_.RunFailed(task, error);
}

TrendView* TrendHost::Window(TrendKind kind) const {
  return windows_[static_cast<std::size_t>(kind)].data();
}

void TrendHost::Open(TrendKind kind) {
  QPointer<TrendView>& window = windows_[static_cast<std::size_t>(kind)];
  if (window == nullptr) {
    window = Make(kind);
    if (window == nullptr) return;
  } else {
    window->show();
  }
  last_refresh_[static_cast<std::size_t>(kind)] = clock_.elapsed();
  window->raise();
  window->activateWindow();
}

// A new window, placed and shown (which draws it), made to go when it is closed; null after the
// report of why not, with nothing of it left.
TrendView* TrendHost::Make(TrendKind kind) {
  QString why;
  try {
    // Owned by the main window as a window of its own: it stays above it, as a report does.
    std::unique_ptr<TrendView> made(
        make_(TrendViewRequest{kind, &recorder_, [this] { return recording_.CatchUp(); },
                               qobject_cast<QWidget*>(parent())}));
    if (made == nullptr) throw TrendUnavailable("okno průběhu nelze vytvořit");
    made->setAttribute(Qt::WA_DeleteOnClose);
    Place(*made, kind);
    made->show();
    return made.release();
  } catch (const TrendUnavailable& e) {
    why = QString::fromUtf8(e.what());
  } catch (const std::bad_alloc&) {
    why = QStringLiteral("nedostatek paměti");
  } catch (const std::exception& e) {
    why = QString::fromLocal8Bit(e.what());
  } catch (...) {
    why = QStringLiteral("neznámá chyba");
  }
  Report(why);
  return nullptr;
}

void TrendHost::Report(const QString& why) const {
  const QString text = QStringLiteral("Průběh nelze otevřít: %1.").arg(why);
  if (report_) {
    report_(text);
  } else {
    std::fprintf(stderr, "jtx-topeni: %s\n", qUtf8Printable(text));
  }
}

// Below the clear area, else to its right, a little apart for each kind; else where the window
// manager likes.
void TrendHost::Place(TrendView& window, TrendKind kind) const {
  if (clear_ == nullptr || clear_->screen() == nullptr) return;
  constexpr int kFrame = 32;  // room for the window manager's frame
  const int step = 40 * static_cast<int>(kind);
  const QRect clear(clear_->mapToGlobal(QPoint(0, 0)), clear_->size());
  const QRect screen = clear_->screen()->availableGeometry();
  const QSize size = window.size() + QSize(kFrame, kFrame);
  const QRect below(QPoint(clear.left() + step, clear.bottom() + 1), size);
  const QRect beside(QPoint(clear.right() + 1, clear.top() + step), size);
  if (screen.contains(below)) {
    window.move(below.topLeft());
  } else if (screen.contains(beside)) {
    window.move(beside.topLeft());
  }
}

// A window that shows and whose time to be redrawn has come.
bool TrendHost::Due(std::size_t kind, qint64 now) const {
  const TrendView* window = windows_[kind].data();
  return window != nullptr && window->isVisible() && !window->isMinimized() &&
         now - last_refresh_[kind] >= std::max<qint64>(kRefreshMs, window->RefreshEveryMs());
}

// After the run that asked for it, once a window is due.
void TrendHost::RefreshSoon() {
  if (refresh_posted_) return;
  const qint64 now = clock_.elapsed();
  bool due = false;
  for (std::size_t kind = 0; kind < windows_.size(); ++kind) due = due || Due(kind, now);
  if (!due) return;
  refresh_posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { RefreshWindows(); }, Qt::QueuedConnection);
}

void TrendHost::RefreshWindows() {
  refresh_posted_ = false;
  const qint64 now = clock_.elapsed();
  ++refreshes_;
  for (std::size_t kind = 0; kind < windows_.size(); ++kind) {
    if (!Due(kind, now)) continue;
    last_refresh_[kind] = now;
    windows_[kind]->Refresh();
  }
}

}  // namespace jtx
