#include "screen/edit.h"

#include <QFocusEvent>
#include <QFontMetrics>

#include <limits>
#include <utility>

namespace jtx {

namespace {
constexpr int kBorderRoom = 8;
}  // namespace

TEdit::TEdit(std::string name, const QString& text, std::shared_ptr<FocusRecord> focus,
             QWidget* parent)
    : QLineEdit(parent),
      TControl(std::move(name)),
      value_(text.toStdString()),
      focus_(std::move(focus)) {
  setObjectName(QString::fromStdString(Name()));
  setMaxLength(std::numeric_limits<int>::max());
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFrame(true);
  setFocusPolicy(Qt::StrongFocus);
  setText(text);
  ApplyColours();
  setAccessibleName(AccessibleName());

  // The value follows every change of the box's text, typed or written.
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& typed) { value_.SetText(typed.toStdString()); });
  value_.SetViewer([this] { ShowValue(); });
}

TEdit::~TEdit() {
  value_.SetViewer(nullptr);
}

void TEdit::ShowValue() {
  // Nothing shows a box hidden on purpose, and every change of its text would reach assistive
  // technology.
  if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) return;
  const QString wanted = QString::fromStdString(value_.Text());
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

}  // namespace jtx
