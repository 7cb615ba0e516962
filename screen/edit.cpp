#include "screen/edit.h"

#include <QBackingStore>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <limits>
#include <utility>

#include "screen/edit_keys.h"
#include "screen/edit_look.h"

namespace jtx {

namespace {
constexpr int kBorderRoom = 8;
}  // namespace

TEdit::TEdit(std::string name, const QString& text, std::shared_ptr<FocusRecord> focus,
             QWidget* parent)
    : TEdit(std::move(name), std::make_unique<TextValue>(text.toStdString()), std::move(focus),
            parent) {}

TEdit::TEdit(std::string name, std::unique_ptr<TextValue> value, std::shared_ptr<FocusRecord> focus,
             QWidget* parent)
    : QLineEdit(parent),
      TControl(std::move(name)),
      value_(std::move(value)),
      focus_(std::move(focus)) {
  const QString text = QString::fromStdString(value_->Text());
  setObjectName(QString::fromStdString(Name()));
  setMaxLength(std::numeric_limits<int>::max());
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The border is painted here (PaintSunkenBorder), not by the style. Margins of one pixel, with
  // the two blank columns Qt keeps of its own, start the text where the style's one-pixel frame
  // had it: one blank column inside the two-pixel border.
  setFrame(false);
  setTextMargins(kSunkenBorderWidth - 1, kSunkenBorderWidth - 1, kSunkenBorderWidth - 1,
                 kSunkenBorderWidth - 1);
  setFocusPolicy(Qt::StrongFocus);
  setText(text);
  ApplyColours();
  setAccessibleName(AccessibleName());

  // The value follows every change of the box's text, typed or written.
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& typed) { value_->SetText(typed.toStdString()); });
  shown_ = value_->Changes().Listen([this] { ShowValue(); });
}

TEdit::~TEdit() {
  shown_.Cancel();
}

void TEdit::ShowValue() {
  // Nothing shows a box hidden on purpose, and every change of its text would reach assistive
  // technology.
  if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) return;
  const QString wanted = QString::fromStdString(value_->Text());
  if (wanted != text()) setText(wanted);
}

void TEdit::ApplyColours() {
  QPalette colours = palette();
  const QColor base = ResolveColor(clWindow, colours);
  const QColor ink = ResolveColor(font_.color, colours);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Base, base);
    colours.setColor(group, QPalette::Text, ink);
  }
  // The box keeps its selection while its window is inactive; it must not show there.
  colours.setColor(QPalette::Inactive, QPalette::Highlight, base);
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, ink);
  setPalette(colours);
}

int TEdit::HeightFor(const QFont& font) {
  return QFontMetrics(font).height() + kBorderRoom;
}

void TEdit::SetBounds(const QRect& box) {
  setGeometry(box.left(), box.top(), box.width(), HeightFor(font_.font));
}

void TEdit::SetControlFont(const TFont& font) {
  font_ = font;
  setFont(font.font);
  ApplyColours();
  setGeometry(x(), y(), width(), HeightFor(font.font));
}

void TEdit::HintChanged() {
  setAccessibleName(AccessibleName());
}

void TEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  ShowValue();
}

void TEdit::focusInEvent(QFocusEvent* event) {
  const bool first_focus = focus_ != nullptr && !focus_->given;
  if (focus_ != nullptr) focus_->given = true;
  QLineEdit::focusInEvent(event);
  switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
      selectAll();
      break;
    case Qt::ActiveWindowFocusReason:
    case Qt::OtherFocusReason:
      if (first_focus) selectAll();
      break;
    default:
      break;
  }
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const BoxKeyAction action = BoxKeyFor(event->key());
  switch (action.action) {
    case BoxKey::kOwn:
      QLineEdit::keyPressEvent(event);
      return;
    case BoxKey::kAs: {
      QKeyEvent as(event->type(), action.key, event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), QString(),
                   event->isAutoRepeat(), static_cast<quint16>(event->count()));
      QLineEdit::keyPressEvent(&as);
      break;
    }
    case BoxKey::kNothing:
      break;
  }
  // Taken here, whatever the box made of it: the scroll area around must not see it.
  event->accept();
}

namespace {

// With no memory left for the window's backing store there is nothing to paint on, and the line
// edit would draw its caret through the unusable painter. Asked of the backing store itself where
// there is one: a trial painter costs a tenth of the repaint of a blinking caret.
bool CanPaint(QWidget& widget) {
  if (QBackingStore* store = widget.window()->backingStore(); store != nullptr) {
    QPaintDevice* device = store->paintDevice();
    return device != nullptr && device->paintEngine() != nullptr;
  }
  const QPainter probe(&widget);
  return probe.isActive();
}

}  // namespace

void TEdit::paintEvent(QPaintEvent* event) {
  if (!CanPaint(*this)) return;
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  PaintSunkenBorder(painter, rect(), palette());
}

}  // namespace jtx
