#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

class QWidget;

namespace jtx {

// Puts a window at its designed bounds, which are those of its outer frame, the first time it is
// seen restored with a frame. Qt places a window's frame but sizes its client area, and the
// frame's size is known only once the window manager has framed the window. (A window first
// shown maximized has no restored place the window manager could remember.)
class RestoredFrameFit : public QObject {
 public:
  // Watches `window`, which owns the fit.
  RestoredFrameFit(QWidget& window, const QRect& frame);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();
  void Fit();

  QWidget& window_;
  QRect frame_;
  QTimer* settle_ = nullptr;
  bool fitted_ = false;
};

}  // namespace jtx
