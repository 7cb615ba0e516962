/*
 * Keeps a label's box as large as its caption in its font. The caption is stored with its "&"
 * marks, which are left out for measuring and for the accessible name, while Paint lets Qt turn
 * them into underlines. A change of caption or font resizes the box before marking it.
 */
#include "screen/label.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

namespace jtx {
namespace {

QString WithoutAccelerators(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  // A "&" is dropped and the character after it copied unchecked, so "A&&B" gives "A&B" and
  // "&File" gives "File"; a single "&" at the end vanishes.
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      ++i;
      if (i == caption.size()) break;
    }
    shown += caption[i];
  }
  return shown;
}

}  // namespace

TLabel::TLabel(std::string name, const QPoint& position, const QString& caption, const TFont& font)
    : TGraphicControl(std::move(name), QRect(position, TextExtent(caption, font.font))),
      caption_(caption),
      font_(font) {}

QSize TLabel::TextExtent(const QString& caption, const QFont& font) {
  const QFontMetrics metrics(font);
  return QSize(metrics.horizontalAdvance(WithoutAccelerators(caption)), metrics.height());
}

QString TLabel::DisplayText() const {
  return WithoutAccelerators(caption_);
}

void TLabel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  AutoSize();
  // SetBounds returns early when the new caption takes the same box, so the repaint is marked here
  // too.
  Invalidate();
}

void TLabel::SetFont(const TFont& font) {
  font_ = font;
  AutoSize();
  Invalidate();
}

void TLabel::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

void TLabel::MoveTo(const QPoint& position) {
  SetBounds(QRect(position, BoundsRect().size()));
}

void TLabel::AutoSize() {
  SetBounds(QRect(BoundsRect().topLeft(), TextExtent(caption_, font_.font)));
}

void TLabel::Paint(QPainter& painter) const {
  const QPalette palette = Palette();
  const QRect area(0, 0, Width(), Height());
  painter.fillRect(area, ResolveColor(color_, palette));
  painter.setFont(font_.font);
  painter.setPen(ResolveColor(font_.color, palette));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   caption_);
}

QString TLabel::AccessibleName() const {
  const QString shown = DisplayText();
  // A caption of blanks alone falls back on the base class's name.
  if (!shown.trimmed().isEmpty()) return shown;
  return TGraphicControl::AccessibleName();
}

}  // namespace jtx
