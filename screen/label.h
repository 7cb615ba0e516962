#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <string>

#include "screen/colors.h"
#include "screen/font.h"
#include "screen/graphic_control.h"

namespace jtx {

// A one-line caption that sizes its box to the caption's extent in its font, fills the box with
// its colour and draws the caption from the top-left corner. "&" underlines the next character
// and "&&" stands for one "&".
class TLabel : public TGraphicControl {
 public:
  TLabel(std::string name, const QPoint& position, const QString& caption, const TFont& font);

  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  void MoveTo(const QPoint& position);

  // The caption as it reads on screen, accelerator marks removed.
  QString DisplayText() const;
  // The box a caption takes in a font: its width and the font's height.
  static QSize TextExtent(const QString& caption, const QFont& font);

  void Paint(QPainter& painter) const override;
  bool CoversBox() const override { return true; }
  QString AccessibleName() const override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::StaticText; }
  std::optional<QString> ShownText() const override { return DisplayText(); }

 private:
  void AutoSize();

  QString caption_;
  TFont font_;
  TColor color_ = clBtnFace;
};

}  // namespace jtx
