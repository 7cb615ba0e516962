#include "screen/restored_frame_fit.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>
#include <QWindow>

namespace jtx {

RestoredFrameFit::RestoredFrameFit(QWidget& window, const QRect& frame)
    : QObject(&window), window_(window), frame_(frame) {
  window.installEventFilter(this);
}

bool RestoredFrameFit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return false;
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowStateChange:
      if (window_.windowState() == Qt::WindowNoState) Schedule();
      break;
    // The window manager restores a window in several steps of its own; the fit waits until
    // they have stopped for a moment, so that it is not undone by the last of them.
    case QEvent::Move:
    case QEvent::Resize:
      if (settle_ != nullptr && settle_->isActive()) settle_->start();
      break;
    default:
      break;
  }
  return false;
}

void RestoredFrameFit::Schedule() {
  if (fitted_) return;
  if (settle_ == nullptr) {
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(150);
    connect(settle_, &QTimer::timeout, this, [this] { Fit(); });
  }
  settle_->start();
}

void RestoredFrameFit::Fit() {
  if (fitted_ || window_.windowState() != Qt::WindowNoState || !window_.isVisible()) return;
  const QWindow* handle = window_.windowHandle();
  if (handle == nullptr) return;
  const QMargins margins = handle->frameMargins();
  if (margins.isNull()) return;
  fitted_ = true;
  if (window_.pos() != frame_.topLeft()) window_.move(frame_.topLeft());
  const QSize client = frame_.marginsRemoved(margins).size();
  if (window_.size() != client) window_.resize(client);
}

}  // namespace jtx
