/*
 * Paints a window's client area from a list of lightweight controls and implements those controls:
 * pictures, captions, bevel lines and a gauge. A setter that changes how a control looks marks its
 * box on the canvas that adopted it; Qt then calls paintEvent, which walks the list in creation
 * order and paints each visible control that no later opaque one hides. A change of the gauge's
 * percentage skips that wait and repaints at once. Before adoption canvas_ is null, so marking and
 * repainting do nothing.
 */
#include "screen/controls.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include "drawing/gauge_image.h"
#include "screen/accessible.h"

namespace jtx {
namespace {

QPalette PaletteOf(const TGraphicControl& control) {
  if (const TFormCanvas* canvas = control.Canvas()) return canvas->palette();
  return QGuiApplication::palette();
}

// The character after a mark is copied without being examined, so "&&" yields one "&": "R&&D &Log"
// becomes "R&D Log". A lone mark at the end is dropped.
QString WithoutAccelerators(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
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

// ---- TControl

void TControl::SetHint(const QString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  HintChanged();
}

QString TControl::HintText() const {
  if (!show_hint_) return {};
  const qsizetype bar = hint_.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint_ : hint_.left(bar);
}

// Uses the hint even with show_hint_ off. "Save|Saves the file" gives "Save"; "|Saves the file"
// gives an empty part, so name_ is used.
QString TControl::AccessibleName() const {
  const qsizetype bar = hint_.indexOf(QLatin1Char('|'));
  const QString hint = bar < 0 ? hint_ : hint_.left(bar);
  if (!hint.trimmed().isEmpty()) return hint;
  return QString::fromStdString(name_);
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(std::string name, const QRect& box)
    : TControl(std::move(name)), box_(box) {
  visible_.SetViewer([this] { VisibilityChanged(); });
}

// The subclass part is already destroyed here, so virtual calls made during the release no longer
// reach its overrides.
TGraphicControl::~TGraphicControl() {
  ReleaseAccessible(*this);
}

void TGraphicControl::SetBounds(const QRect& box) {
  if (box == box_) return;
  // The old box is marked before box_ changes, since Invalidate reads box_; otherwise the
  // control's former pixels would stay on screen.
  Invalidate();
  box_ = box;
  Invalidate();
}

void TGraphicControl::Invalidate() const {
  if (canvas_ != nullptr) canvas_->update(box_);
}

void TGraphicControl::RepaintNow() const {
  if (canvas_ != nullptr) canvas_->repaint(box_);
}

void TGraphicControl::VisibilityChanged() {
  Invalidate();
  AnnounceVisibilityChange(*this);
}

// ---- TFormCanvas

TFormCanvas::TFormCanvas(QWidget* parent) : QWidget(parent) {
  // Everything the canvas paints is opaque: the colour fill comes first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  InstallPaintedControlAccessibility();
}

TFormCanvas::~TFormCanvas() = default;

// Sets canvas_ first, because Invalidate does nothing without it. The two vectors must grow
// together: paint_counts_[i] belongs to controls_[i].
void TFormCanvas::Adopt(std::unique_ptr<TGraphicControl> control) {
  control->canvas_ = this;
  controls_.push_back(std::move(control));
  paint_counts_.push_back(0);
  controls_.back()->Invalidate();
}

// Walks backwards because later controls are painted on top.
const TGraphicControl* TFormCanvas::ControlAt(const QPoint& point) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && (*it)->BoundsRect().contains(point)) return it->get();
  }
  return nullptr;
}

void TFormCanvas::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

long TFormCanvas::PaintCount(const TGraphicControl& control) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i].get() == &control) return paint_counts_[i];
  }
  return 0;
}

void TFormCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRegion& region = event->region();
  painter.fillRect(event->rect(), ResolveColor(color_, palette()));

  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const TGraphicControl& control = *controls_[i];
    if (!control.Visible()) continue;
    const QRect box = control.BoundsRect();
    // An update region may have several pieces; their bounding rectangle within the box is what a
    // covering control must contain, so the test errs towards painting.
    const QRect needed = region.intersected(box).boundingRect();
    if (needed.isEmpty()) continue;
    // A later opaque control over the whole needed part would paint every pixel again.
    bool hidden = false;
    // A single later control has to cover all of it: with two that each cover half, hidden stays
    // false and this control is painted.
    for (std::size_t j = i + 1; j < controls_.size() && !hidden; ++j) {
      const TGraphicControl& above = *controls_[j];
      hidden = above.Visible() && above.CoversBox() && above.BoundsRect().contains(needed);
    }
    if (hidden) continue;

    painter.save();
    // Clips before translating, as box is in canvas coordinates. The save and restore keep this
    // clip, origin, pen and font from reaching the next control.
    painter.setClipRect(box);
    painter.translate(box.topLeft());
    control.Paint(painter);
    painter.restore();
    ++paint_counts_[i];
  }
}

// ---- TImage

void TImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  Invalidate();
}

void TImage::Paint(QPainter& painter) const {
  if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
}

// The picture is not stretched, so a 30x40 one in a 32x40 box leaves two columns bare and gives
// false. A format with an alpha channel counts as transparent even if its pixels are all opaque.
bool TImage::CoversBox() const {
  return !picture_.isNull() && !picture_.hasAlphaChannel() && picture_.width() >= Width() &&
         picture_.height() >= Height();
}

// ---- TLabel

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
  // Needed even after AutoSize: when the new caption has the same extent, SetBounds returns early
  // and marks nothing.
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
  const QPalette palette = PaletteOf(*this);
  const QRect area(0, 0, Width(), Height());
  painter.fillRect(area, ResolveColor(color_, palette));
  painter.setFont(font_.font);
  painter.setPen(ResolveColor(font_.color, palette));
  // Takes the raw caption, since Qt itself turns the marks into underlines; the box was measured
  // without them.
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   caption_);
}

// The caption comes first, then the base class's choice of hint or name_.
QString TLabel::AccessibleName() const {
  const QString shown = DisplayText();
  if (!shown.trimmed().isEmpty()) return shown;
  return TGraphicControl::AccessibleName();
}

// ---- TBevel

TBevel::TBevel(std::string name, const QRect& box, TBevelShape shape, TBevelStyle style)
    : TGraphicControl(std::move(name), box), shape_(shape), style_(style) {}

void TBevel::Paint(QPainter& painter) const {
  const QPalette palette = PaletteOf(*this);
  const bool raised = style_ == TBevelStyle::bsRaised;
  const QColor first = ResolveColor(raised ? clBtnHighlight : clBtnShadow, palette);
  const QColor second = ResolveColor(raised ? clBtnShadow : clBtnHighlight, palette);
  const int w = Width();
  const int h = Height();
  switch (shape_) {
    case TBevelShape::bsTopLine:
      painter.fillRect(QRect(0, 0, w, 1), first);
      painter.fillRect(QRect(0, 1, w, 1), second);
      break;
    case TBevelShape::bsBottomLine:
      // With h = 10 the lines fall on rows 8 and 9, flush with the box's lower edge.
      painter.fillRect(QRect(0, h - 2, w, 1), first);
      painter.fillRect(QRect(0, h - 1, w, 1), second);
      break;
    case TBevelShape::bsLeftLine:
      painter.fillRect(QRect(0, 0, 1, h), first);
      painter.fillRect(QRect(1, 0, 1, h), second);
      break;
    case TBevelShape::bsRightLine:
      painter.fillRect(QRect(w - 2, 0, 1, h), first);
      painter.fillRect(QRect(w - 1, 0, 1, h), second);
      break;
    case TBevelShape::bsSpacer:
      break;
  }
}

// ---- TGauge

TGauge::TGauge(std::string name, const QRect& box, const TFont& font, std::int32_t min_value,
               std::int32_t max_value)
    : TGraphicControl(std::move(name), box), value_(min_value, max_value), font_(font) {
  value_.SetViewer([this] { PercentChanged(); });
}

void TGauge::SetForeColor(TColor color) {
  if (color == fore_color_) return;
  fore_color_ = color;
  Invalidate();
}

void TGauge::SetBackColor(TColor color) {
  if (color == back_color_) return;
  back_color_ = color;
  Invalidate();
}

void TGauge::SetFont(const TFont& font) {
  font_ = font;
  Invalidate();
}

QImage TGauge::Compose() const {
  const QPalette palette = PaletteOf(*this);
  return ComposeGaugeImage(BoundsRect().size(), value_.PercentDone(),
                           ResolveColor(back_color_, palette), ResolveColor(fore_color_, palette),
                           font_.font);
}

void TGauge::Paint(QPainter& painter) const {
  painter.drawImage(QPoint(0, 0), Compose());
}

// Repaints synchronously, then announces the Progress value rather than the percentage drawn.
void TGauge::PercentChanged() {
  RepaintNow();
  AnnounceValueChange(*this, QVariant(value_.Progress()));
}

}  // namespace jtx
