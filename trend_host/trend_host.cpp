#include "trend_host/trend_host.h"

#include <QDateTime>
#include <QEvent>
#include <QMetaObject>
#include <QScreen>

#include <algorithm>
#include <cmath>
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
  start_epoch_ms_ = QDateTime::currentMSecsSinceEpoch();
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
  } else if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
  last_refresh_[static_cast<std::size_t>(kind)] = clock_.elapsed();
  // In front, but the focus stays: a digit typed after F2 goes on into the target edit.
  window->raise();
}

// A new window, placed and shown (which draws it), made to go when it is closed; null after the
// report of why not, with nothing of it left.
TrendView* TrendHost::Make(TrendKind kind) {
  QString why;
  try {
    // Owned by the main window as a window of its own: it stays above it, as a report does.
    std::unique_ptr<TrendView> made(
        make_(TrendViewRequest{kind, &recorder_, [this] { return recording_.CatchUp(); },
                               qobject_cast<QWidget*>(parent()), start_epoch_ms_, marks_}));
    if (made == nullptr) throw TrendUnavailable("okno průběhu nelze vytvořit");
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->setAttribute(Qt::WA_ShowWithoutActivating);
    if (const std::optional<Kept>& kept = kept_[static_cast<std::size_t>(kind)]) {
      made->Restore(kept->state);
    }
    Place(*made, kind);
    made->installEventFilter(this);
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

// A closing window leaves its place and view to the next of its kind.
bool TrendHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    for (std::size_t kind = 0; kind < windows_.size(); ++kind) {
      TrendView* window = windows_[kind].data();
      if (window != watched) continue;
      kept_[kind] = Kept{window->pos(), window->size(), window->State()};
    }
  }
  return QObject::eventFilter(watched, event);
}

void TrendHost::Report(const QString& why) const {
  const QString text = QStringLiteral("Průběh nelze otevřít: %1.").arg(why);
  if (report_) {
    report_(text);
  } else {
    std::fprintf(stderr, "jtx-topeni: %s\n", qUtf8Printable(text));
  }
}

// Where it was last closed; else the first cell beside or below the clear area that no open
// trend window covers, the window sized to it; else over the cells, a little apart for each kind.
void TrendHost::Place(TrendView& window, TrendKind kind) const {
  if (const std::optional<Kept>& kept = kept_[static_cast<std::size_t>(kind)]) {
    window.resize(kept->size);
    window.move(kept->position);
    return;
  }
  if (clear_ == nullptr || clear_->screen() == nullptr) return;
  const QRect clear(clear_->mapToGlobal(QPoint(0, 0)), clear_->size());
  const QRect screen = clear_->screen()->availableGeometry();
  const QSize frame(kFrame, kFrame);
  const std::vector<QRect> cells =
      TrendCells(screen, clear, window.size() + frame, window.minimumSize() + frame);
  if (cells.empty()) return;
  auto taken = [this](const QRect& cell) {
    for (const QPointer<TrendView>& other : windows_) {
      if (other != nullptr && other->isVisible() && other->frameGeometry().intersects(cell)) {
        return true;
      }
    }
    return false;
  };
  for (const QRect& cell : cells) {
    if (taken(cell)) continue;
    window.resize(window.size().boundedTo(cell.size() - frame));
    window.move(cell.topLeft());
    return;
  }
  const QRect& first = cells.front();
  const int step = 40 * static_cast<int>(kind);
  window.resize(window.size().boundedTo(first.size() - frame));
  window.move(first.topLeft() + QPoint(step, step));
}

std::vector<QRect> TrendCells(const QRect& screen, const QRect& clear, QSize preferred,
                              QSize least) {
  std::vector<QRect> cells;
  const QRect beside(QPoint(clear.right() + 1, screen.top()), screen.bottomRight());
  const QRect below(QPoint(screen.left(), clear.bottom() + 1),
                    QPoint(clear.right(), screen.bottom()));
  for (const QRect& room : {beside, below}) {
    if (room.width() < least.width() || room.height() < least.height()) continue;
    // As many as fit at about the preferred size, none smaller than the least.
    auto count = [](int length, int wanted, int smallest) {
      const int most = length / smallest;
      const int near = static_cast<int>(std::lround(static_cast<double>(length) / wanted));
      return std::clamp(near, 1, std::max(1, most));
    };
    const int columns = count(room.width(), preferred.width(), least.width());
    const int rows = count(room.height(), preferred.height(), least.height());
    const int w = room.width() / columns;
    const int h = room.height() / rows;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        cells.emplace_back(room.left() + c * w, room.top() + r * h, w, h);
      }
    }
  }
  return cells;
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
