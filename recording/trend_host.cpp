#include "recording/trend_host.h"

#include <QMetaObject>

#include <QScreen>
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
    // Owned by the main window as a window of its own: it stays above it, as a report does.
    window = make_(TrendViewRequest{kind, &recorder_, [this] { return recording_.CatchUp(); },
                                    qobject_cast<QWidget*>(parent())});
    if (window == nullptr) return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    Place(*window, kind);
  }
  window->show();
  window->raise();
  window->activateWindow();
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

// After the run that asked for it, and only when a window shows and a second has passed.
void TrendHost::RefreshSoon() {
  if (refresh_posted_ || clock_.elapsed() - last_refresh_ < kRefreshMs) return;
  bool shown = false;
  for (const QPointer<TrendView>& window : windows_) {
    shown = shown || (window != nullptr && window->isVisible() && !window->isMinimized());
  }
  if (!shown) return;
  refresh_posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { RefreshWindows(); }, Qt::QueuedConnection);
}

void TrendHost::RefreshWindows() {
  refresh_posted_ = false;
  last_refresh_ = clock_.elapsed();
  ++refreshes_;
  for (const QPointer<TrendView>& window : windows_) {
    if (window != nullptr) window->Refresh();
  }
}

}  // namespace jtx
