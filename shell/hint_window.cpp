/*
 * Measures, places and paints the hint box. ShowHint stores the text, sizes the box from the
 * wrapped text plus its border and margin, places it below the pointer on the screen under it, and
 * shows it. paintEvent later draws the stored text with the same font and wrapping, so the lines
 * break as they were measured.
 */
#include "shell/hint_window.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace jtx {

QSize HintTextSize(const QFontMetrics& metrics, const QString& text, int wrap_width) {
  // The height of 0 sets no limit: the result grows downwards with the wrapped lines.
  const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(wrap_width, 1), 0),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  return bounds.size();
}

QRect PlaceHintBox(QSize box_size, QPoint cursor_pos, int cursor_drop, const QRect& available) {
  QRect box(QPoint(cursor_pos.x(), cursor_pos.y() + cursor_drop), box_size);
  if (available.isValid()) {
    // On a screen with x from 0 to 1919, a box 100 wide at x 1900 would end at 1999; it is moved
    // to end at 1919 and starts at 1820.
    if (box.right() > available.right()) box.moveRight(available.right());
    if (box.bottom() > available.bottom()) box.moveBottom(available.bottom());
    // Left and top come last, so a box larger than the screen keeps its upper left corner visible.
    if (box.left() < available.left()) box.moveLeft(available.left());
    if (box.top() < available.top()) box.moveTop(available.top());
  }
  return box;
}

int CursorDrop(const QCursor& cursor) {
  int height = 0;
  if (!cursor.pixmap().isNull()) {
    height = cursor.pixmap().height();
  } else if (!cursor.bitmap().isNull()) {
    height = cursor.bitmap().height();
  }
  // Shape cursors come from the window system's theme and cannot be measured.
  if (height <= 0) height = kDefaultCursorHeight;
  // An image 32 high with its hot spot at y 5 reaches 27 below it.
  return std::max(0, height - cursor.hotSpot().y());
}

QFont HintFont() {
  const QFont tip = QApplication::font("QTipLabel");
  // Qt returns the default font when none is set for the class, so equal fonts mean that there is
  // no tooltip font of its own.
  if (tip != QApplication::font()) return tip;
  QFont font = QApplication::font();
  font.setPointSize(8);
  return font;
}

HintWindow::HintWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFont(HintFont());
}

void HintWindow::ShowHint(const QString& text, QPoint cursor_pos) {
  text_ = text;
  QScreen* screen = QGuiApplication::screenAt(cursor_pos);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
  const int wrap = screen != nullptr ? screen->geometry().width() : 640;
  const QSize text_size = HintTextSize(fontMetrics(), text, wrap);
  const QSize box_size = text_size + QSize(kHintBoxGrowth, kHintBoxGrowth);
  const QRect box = PlaceHintBox(box_size, cursor_pos, CursorDrop(QCursor()), available);
  setGeometry(box);
  // A box that is already up and keeps its size would otherwise not repaint for a new text.
  update();
  show();
  raise();
}

void HintWindow::HideHint() {
  hide();
}

void HintWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colors = palette();
  painter.fillRect(rect(), colors.color(QPalette::ToolTipBase));
  // A thin raised edge: light at the top and left, dark at the bottom and right.
  const QRect r = rect();
  painter.setPen(colors.color(QPalette::Light));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(colors.color(QPalette::Shadow));
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  painter.setPen(colors.color(QPalette::ToolTipText));
  painter.setFont(font());
  // A text of 100 by 14 made a box of 106 by 20, and gets its 100 by 14 back here, starting at (3,
  // 3).
  const QRect text_rect(kHintTextOffset, kHintTextOffset, r.width() - kHintBoxGrowth,
                        r.height() - kHintBoxGrowth);
  painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

}  // namespace jtx
