/*
 * Answers assistive technology from the live edit box on each call, keeping no copy of its text,
 * caret or selection. The cast hands out the text and editable text interfaces, through which the
 * offset-based calls arrive. Offsets for reading, selecting and replacing pass through Range
 * first, and deleting and inserting are both special cases of replaceText.
 */
#include "accessibility/edit.h"

#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <limits>

#include "accessibility/painted.h"
#include "screen/edit.h"

namespace jtx {

EditAccessible::EditAccessible(TEdit* edit) : QAccessibleWidget(edit, edit->AccessibleRole()) {}

void* EditAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The result is an untyped pointer, so each cast must first pick the matching base, whose
  // address within the object differs.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QString EditAccessible::text(QAccessible::Text which) const {
  if (which == QAccessible::Value) return Edit()->text();
  return QAccessibleWidget::text(which);
}

void EditAccessible::setText(QAccessible::Text which, const QString& text) {
  // QLineEdit's read-only flag stops typing but not setText, so it has to be checked here.
  if (which == QAccessible::Value && !Edit()->isReadOnly()) Edit()->setText(text);
}

QAccessible::State EditAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = !Edit()->isReadOnly();
  state.readOnly = Edit()->isReadOnly();
  state.selectableText = true;
  return state;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> EditAccessible::relations(
    QAccessible::Relation match) const {
  auto relations = QAccessibleWidget::relations(match);
  relations.append(RelationsOf(*Edit(), match));
  return relations;
}

// The end is settled first because clamping the start needs an upper bound that is not below 0. A
// negative or too large end means the end of the text. With 5 characters, (-2, 9) gives {0, 5} and
// (4, 2) gives the empty {2, 2}.
std::pair<int, int> EditAccessible::Range(int start, int end) const {
  const int count = characterCount();
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  return {start, end};
}

void EditAccessible::selection(int index, int* start, int* end) const {
  *start = *end = 0;
  if (index != 0 || !Edit()->hasSelectedText()) return;
  *start = Edit()->selectionStart();
  *end = *start + Edit()->selectionLength();
}

int EditAccessible::selectionCount() const {
  return Edit()->hasSelectedText() ? 1 : 0;
}

void EditAccessible::addSelection(int start, int end) {
  // A line edit holds a single selection, so adding one replaces what was selected.
  setSelection(0, start, end);
}

void EditAccessible::removeSelection(int index) {
  if (index == 0) Edit()->deselect();
}

void EditAccessible::setSelection(int index, int start, int end) {
  if (index != 0) return;
  const auto [from, to] = Range(start, end);
  Edit()->setSelection(from, to - from);
}

int EditAccessible::cursorPosition() const {
  return Edit()->cursorPosition();
}

void EditAccessible::setCursorPosition(int position) {
  Edit()->setCursorPosition(position);
}

QString EditAccessible::text(int start, int end) const {
  const auto [from, to] = Range(start, end);
  return Edit()->text().mid(from, to - from);
}

int EditAccessible::characterCount() const {
  return static_cast<int>(Edit()->text().size());
}

QRect EditAccessible::characterRect(int offset) const {
  const QString text = Edit()->text();
  if (offset < 0 || offset >= text.size()) return {};
  // The box lays out its text on one line; where the caret stands tells where that line starts.
  QTextLayout layout(text, Edit()->font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that the text does not wrap, since the positions below are read from this one
  // line.
  line.setLineWidth(std::numeric_limits<int>::max() / 256);
  layout.endLayout();
  const QRect caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // With the caret centred at x 50 and at 80 in the layout, the line starts at -30, scrolled off
  // to the left. A character spanning 40 to 48 in the layout then shows at 10 to 18.
  const qreal origin = caret.center().x() - line.cursorToX(Edit()->cursorPosition());
  const qreal left = origin + line.cursorToX(offset);
  const qreal right = origin + line.cursorToX(offset + 1);
  // In right-to-left text the next offset lies to the left, hence the minimum and the absolute
  // width.
  const QRect local(qRound(std::min(left, right)), caret.top(), qRound(std::abs(right - left)),
                    caret.height());
  return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
}

int EditAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = Edit()->mapFromGlobal(point);
  return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
}

void EditAccessible::scrollToSubstring(int start, int end) {
  // The box scrolls to keep its caret in view.
  Edit()->setCursorPosition(end);
  // Coming last, the start is what stays in view when the range is wider than the box; the caret
  // remains there.
  Edit()->setCursorPosition(start);
}

QString EditAccessible::attributes(int offset, int* start, int* end) const {
  (void)offset;
  *start = 0;
  *end = characterCount();
  return {};
}

void EditAccessible::deleteText(int start, int end) {
  replaceText(start, end, QString());
}

void EditAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void EditAccessible::replaceText(int start, int end, const QString& text) {
  if (Edit()->isReadOnly()) return;
  const auto [from, to] = Range(start, end);
  Edit()->setText(Edit()->text().replace(from, to - from, text));
  // Setting the text moves the caret to its end, so it is placed afterwards, just behind the new
  // text. Replacing 1 to 3 of "abcdef" with "X" gives "aXdef" and caret 2.
  Edit()->setCursorPosition(from + static_cast<int>(text.size()));
}

}  // namespace jtx
