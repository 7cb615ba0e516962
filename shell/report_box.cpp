/*
 * Builds an error box and gives it and its message label accessibility objects of their own. The
 * constructor registers ReportFactory, fills in the box and then has UseOwnAccessible discard
 * accessibles of another kind that Qt already keeps for the two widgets. ReportFactory chooses by
 * object: ReportAccessible for the box, MessageAccessible for the label that IsMessage recognises.
 * The message's text and selection are read from the label at each call, so there is no second
 * copy to keep in step.
 */
#include "shell/report_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include <algorithm>

namespace jtx {
namespace {

class ReportAccessible : public QAccessibleWidget {
 public:
  explicit ReportAccessible(ReportBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Read at each query, since the modality may be set only after the box is built.
    state.modal = widget()->windowModality() != Qt::NonModal;
    return state;
  }
};

// The message: its text, which the user can select, as assistive technology reads text.
class MessageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MessageAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the text interface lies at another address than the
    // object, and a void pointer cannot be adjusted later.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Name) return Label()->text();
    return QAccessibleWidget::text(which);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // The label holds at most one selection, so index 0 is the only valid one; otherwise the empty
    // range 0 to 0 is returned.
    if (index != 0 || !Label()->hasSelectedText()) return;
    *start = Label()->selectionStart();
    *end = *start + static_cast<int>(Label()->selectedText().size());
  }
  int selectionCount() const override { return Label()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Label()->setSelection(0, 0);
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const auto [from, to] = Range(start, end);
    // QLabel takes a start and a length: the range 2 to 5 selects 3 characters.
    Label()->setSelection(from, to - from);
  }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const auto [from, to] = Range(start, end);
    return Label()->text().mid(from, to - from);
  }
  int characterCount() const override { return static_cast<int>(Label()->text().size()); }
  // The wrapped text is not laid out glyph by glyph here: every character is in the label.
  QRect characterRect(int offset) const override {
    if (offset < 0 || offset >= characterCount()) return {};
    return QRect(Label()->mapToGlobal(QPoint(0, 0)), Label()->size());
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QLabel* Label() const { return static_cast<QLabel*>(widget()); }
  // Forces a range into the text, with a negative end meaning the end of the text. For 10
  // characters, (3, -1) gives 3 to 10, (12, 20) gives 10 to 10 and (7, 4) gives 4 to 4, so the
  // length is never negative. The end is corrected first because std::clamp needs an upper bound
  // not below 0.
  std::pair<int, int> Range(int start, int end) const {
    const int count = characterCount();
    if (end < 0 || end > count) end = count;
    return {std::clamp(start, 0, end), end};
  }
};

// The label of a report box that shows its message.
bool IsMessage(const QLabel& label) {
  // Null while the QMessageBox base is still under construction, as the window is not yet a
  // ReportBox then.
  const auto* box = dynamic_cast<const ReportBox*>(label.window());
  return box != nullptr && label.parentWidget() == box && !label.text().isEmpty() &&
         label.text() == box->text();
}

QAccessibleInterface* ReportFactory(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<ReportBox*>(object)) return new ReportAccessible(box);
  if (auto* label = qobject_cast<QLabel*>(object); label != nullptr && IsMessage(*label)) {
    return new MessageAccessible(label);
  }
  // Null leaves the object to the other factories.
  return nullptr;
}

// Qt makes an object's accessible on its first use, by the factories that know its class at that
// moment: one made while the box was still being built is dropped, so that ours is made instead.
template <class Ours>
void UseOwnAccessible(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  if (iface != nullptr && dynamic_cast<Ours*>(iface) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
  }
}

}  // namespace

ReportBox::ReportBox(const QString& caption, const QString& text, QWidget* parent)
    : QMessageBox(parent) {
  // Installed by the first box only and shared by later ones; it must be in place before the
  // accessibles are queried below.
  static const bool installed = [] {
    QAccessible::installFactory(&ReportFactory);
    return true;
  }();
  (void)installed;
  setIcon(QMessageBox::Critical);
  setWindowTitle(caption);
  setTextFormat(Qt::PlainText);
  setText(text);
  setStandardButtons(QMessageBox::Ok);
  UseOwnAccessible<ReportAccessible>(this);
  // Runs after setText, because IsMessage finds the label by comparing its text with the box's.
  for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (IsMessage(*label)) UseOwnAccessible<MessageAccessible>(label);
  }
}

}  // namespace jtx
