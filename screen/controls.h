#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plant/controls.h"
#include "screen/colors.h"

class QPainter;

namespace jtx {

class TFormCanvas;

// A font as the controls carry it: face, size and style, plus a colour of its own.
struct TFont {
  QFont font;
  TColor color = clWindowText;
};

// What every control of the window has, painted or not: a designer name and a hint.
class TControl {
 public:
  explicit TControl(std::string name) : name_(std::move(name)) {}
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }

  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show) { show_hint_ = show; }
  // What the hint display shows for this control: the hint up to its first "|", or nothing when
  // the control does not take part in hints.
  QString HintText() const;

  // The box in the client area's coordinates.
  virtual QRect BoundsRect() const = 0;
  // Whether the control itself is set visible (the window may still be hidden).
  virtual bool IsShown() const = 0;
  // The name assistive technology announces: the hint, else the caption, else the designer name.
  virtual QString AccessibleName() const;

 protected:
  virtual void HintChanged() {}

 private:
  std::string name_;
  QString hint_;
  bool show_hint_ = false;
};

// A control that draws on the window's client area instead of being a window of its own. The
// client area paints all of them in creation order, each clipped to its box.
class TGraphicControl : public TControl {
 public:
  TGraphicControl(std::string name, const QRect& box);
  ~TGraphicControl() override;

  QRect BoundsRect() const override { return box_; }
  void SetBounds(const QRect& box);
  int Left() const { return box_.left(); }
  int Top() const { return box_.top(); }
  int Width() const { return box_.width(); }
  int Height() const { return box_.height(); }

  // Hiding or showing marks the box for the next paint pass.
  Visibility& VisibleValue() { return visible_; }
  bool Visible() const { return visible_.Visible(); }
  void SetVisible(bool visible) { visible_.SetVisible(visible); }
  bool IsShown() const override { return Visible(); }

  // Paints the whole control with the painter's origin on the box's top-left corner; the painter
  // is already clipped to the box.
  virtual void Paint(QPainter& painter) const = 0;
  // True when Paint sets every pixel of the box opaquely, so nothing beneath needs painting.
  virtual bool CoversBox() const { return false; }

  TFormCanvas* Canvas() const { return canvas_; }

  // Accessibility bookkeeping, kept by the accessibility layer.
  unsigned AccessibleId() const { return accessible_id_; }
  void SetAccessibleId(unsigned id) const { accessible_id_ = id; }

 protected:
  // Marks the box for the next paint pass.
  void Invalidate() const;
  // Paints the box on the window now, before returning.
  void RepaintNow() const;

 private:
  friend class TFormCanvas;
  void VisibilityChanged();

  QRect box_;
  Visibility visible_{true};
  TFormCanvas* canvas_ = nullptr;
  mutable unsigned accessible_id_ = 0;
};

// The window's client area: fills itself with its colour and paints the graphic controls it
// owns, later ones over earlier ones. Child widgets (the edits) lie above all of them.
class TFormCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit TFormCanvas(QWidget* parent = nullptr);
  ~TFormCanvas() override;

  // Takes the control; it is painted after every control added before it.
  template <class T>
  T& Add(std::unique_ptr<T> control) {
    T& added = *control;
    Adopt(std::move(control));
    return added;
  }
  const std::vector<std::unique_ptr<TGraphicControl>>& Controls() const { return controls_; }

  // The topmost visible graphic control whose box holds `point` (client coordinates).
  const TGraphicControl* ControlAt(const QPoint& point) const;

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // How many times each control has been painted; for checking what a repaint touched.
  long PaintCount(const TGraphicControl& control) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Adopt(std::unique_ptr<TGraphicControl> control);

  std::vector<std::unique_ptr<TGraphicControl>> controls_;
  std::vector<long> paint_counts_;
  TColor color_ = clBtnFace;
};

// A picture box: draws its picture at natural size from the box's corner, never stretched.
// Opaque pictures are copied pixel for pixel; a picture with transparency lets what lies beneath
// show where it draws nothing.
class TImage : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  const QImage& Picture() const { return picture_; }
  void SetPicture(QImage picture);

  void Paint(QPainter& painter) const override;
  bool CoversBox() const override;

 private:
  QImage picture_;
};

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

 private:
  void AutoSize();

  QString caption_;
  TFont font_;
  TColor color_ = clBtnFace;
};

enum class TBevelShape { bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

// A 3-D line along one side of its box: two one-pixel lines side by side on the box's first or
// last two rows or columns, the light edge first and the dark one second for a raised bevel,
// the other way round for a lowered one. No background.
class TBevel : public TGraphicControl {
 public:
  TBevel(std::string name, const QRect& box, TBevelShape shape, TBevelStyle style);

  TBevelShape Shape() const { return shape_; }
  TBevelStyle Style() const { return style_; }

  void Paint(QPainter& painter) const override;

 private:
  TBevelShape shape_;
  TBevelStyle style_;
};

// A vertical bar gauge with a one-pixel frame and the percentage written over the bar. The value
// clamps on every write, and a change of the shown percentage repaints the gauge on the window
// before the write returns, composed off-screen and copied in one piece.
class TGauge : public TGraphicControl {
 public:
  TGauge(std::string name, const QRect& box, const TFont& font, std::int32_t min_value = 0,
         std::int32_t max_value = 100);

  // The value the plant reads and writes.
  Gauge& Value() { return value_; }
  const Gauge& Value() const { return value_; }
  std::int32_t Progress() const { return value_.Progress(); }
  void SetProgress(std::int32_t value) { value_.SetProgress(value); }

  TColor ForeColor() const { return fore_color_; }
  void SetForeColor(TColor color);
  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);

  // The pixels of the whole box at the current value.
  QImage Compose() const;

  void Paint(QPainter& painter) const override;
  bool CoversBox() const override { return true; }

 private:
  void PercentChanged();

  Gauge value_;
  TFont font_;
  TColor fore_color_ = clLime;
  TColor back_color_ = RgbColor(255, 128, 0);
};

}  // namespace jtx
