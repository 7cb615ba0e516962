#pragma once

#include <QtWidgets/qtestsupport_widgets.h>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <string>

namespace jtx::testing {

// What the window system holds of a widget's area right now (the flushed backing store), as
// opposed to QWidget::grab(), which paints afresh.
inline QImage OnScreen(const QWidget& widget, const QRect& rect) {
  const QWidget* top = widget.window();
  const QPoint origin = widget.mapTo(top, rect.topLeft());
  return top->screen()
      ->grabWindow(top->winId(), origin.x(), origin.y(), rect.width(), rect.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

inline bool ShowAndWait(QWidget& widget) {
  widget.show();
  return QTest::qWaitForWindowExposed(&widget);
}

inline std::string Describe(const QColor& colour) {
  return colour.name().toStdString();
}

inline QColor PixelAt(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

}  // namespace jtx::testing
