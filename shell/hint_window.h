#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "shell/hint_display.h"

class QCursor;
class QFontMetrics;
class QPaintEvent;

namespace jtx {

// Border plus margin at the left and top of the text; the box is twice that wider and higher.
inline constexpr int kHintTextOffset = 3;
inline constexpr int kHintBoxGrowth = 6;
// How far below its hot spot a pointer image reaches when the cursor has no image to measure.
inline constexpr int kDefaultCursorHeight = 20;

// The text's extent, word-wrapped at `wrap_width`.
QSize HintTextSize(const QFontMetrics& metrics, const QString& text, int wrap_width);
// The box's place: at the pointer moved down by `cursor_drop`, then pushed back inside
// `available` where it sticks out at the right or the bottom (and never past the left or top).
QRect PlaceHintBox(QSize box_size, QPoint cursor_pos, int cursor_drop, const QRect& available);
// The height of the pointer image below its hot spot.
int CursorDrop(const QCursor& cursor);
// The system's tooltip font when the platform names one, else 8 points of the default font.
QFont HintFont();

// The hint box: a frameless top-level above everything that never takes focus or input.
class HintWindow : public QWidget, public HintView {
 public:
  HintWindow();

  void ShowHint(const QString& text, QPoint cursor_pos) override;
  void HideHint() override;

  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace jtx
