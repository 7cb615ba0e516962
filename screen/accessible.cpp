/*
 * Builds the tree that assistive technology reads for a client area whose controls are painted and
 * are no widgets. Qt enters through CanvasFactory, which wraps the canvas in a CanvasAccessible;
 * its children are the entries handed to DescribeCanvas or, without a description, painted
 * controls wrapped on demand, followed by the shown child windows. Painted children are
 * PaintedAccessible objects registered with Qt, their ids kept in the CanvasAccessibility or on
 * the control. Each remembers its last visibility and value text, so those events go out only on a
 * difference. Events leave through g_sink.
 */
#include "screen/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "screen/bevel.h"
#include "screen/edit.h"
#include "screen/edit_accessible.h"
#include "screen/form_canvas.h"
#include "screen/gauge.h"
#include "screen/hint_hit_test.h"
#include "screen/label.h"

namespace jtx {

// A described client area: its reading and the accessibles made for its painted entries.
class CanvasAccessibility {
 public:
  explicit CanvasAccessibility(CanvasReading reading) : reading_(std::move(reading)) {}
  ~CanvasAccessibility() {
    // Qt drops its registry of accessibles with the application object, so after that there is
    // nothing left to delete by id. Otherwise the accessibles go here, while the entries they
    // point into still exist: members are destroyed only after this body.
    if (QCoreApplication::instance() == nullptr) return;
    for (const QAccessible::Id id : ids_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }
  // A copy would delete the same ids a second time, and the registered accessibles would still
  // point into the entries of the first object.
  CanvasAccessibility(const CanvasAccessibility&) = delete;
  CanvasAccessibility& operator=(const CanvasAccessibility&) = delete;

  const CanvasReading& Reading() const { return reading_; }
  const std::vector<AccessibleEntry>& Entries() const { return reading_.entries; }
  // Takes one id per entry, in entry order, because At uses the same index for both lists. It has
  // to be called before At is asked for a painted entry.
  void SetIds(std::vector<QAccessible::Id> ids) { ids_ = std::move(ids); }

  // The accessible that reads entry `index`.
  QAccessibleInterface* At(std::size_t index) const {
    const AccessibleEntry& entry = reading_.entries[index];
    // An edit box has no id here; Qt finds or makes its accessible from the widget itself.
    if (entry.widget != nullptr) return QAccessible::queryAccessibleInterface(entry.widget);
    return QAccessible::accessibleInterface(ids_[index]);
  }
  // The entry that stands for a control, if any.
  std::optional<std::size_t> EntryOfControl(const TControl* control) const {
    for (std::size_t i = 0; i < reading_.entries.size(); ++i) {
      const AccessibleEntry& entry = reading_.entries[i];
      // An edit box is both a QWidget and a TControl, so the cast goes across from one base to the
      // other before the pointers are compared.
      if (entry.widget != nullptr && dynamic_cast<const TControl*>(entry.widget) == control) {
        return i;
      }
      // Any part leads to the whole entry. If a control were listed in two entries, the first
      // would win.
      if (std::find(entry.parts.begin(), entry.parts.end(), control) != entry.parts.end()) {
        return i;
      }
    }
    return std::nullopt;
  }
  std::optional<std::size_t> EntryOfWidget(const QWidget* widget) const {
    for (std::size_t i = 0; i < reading_.entries.size(); ++i) {
      if (reading_.entries[i].widget == widget) return i;
    }
    return std::nullopt;
  }

  // Relations of entry `index`: what labels it, and what it labels.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> RelationsOf(
      std::size_t index, QAccessible::Relation match) const {
    // Both directions come from labelled_by alone. If entry 1 is labelled by the label in entry 0,
    // asking entry 1 for Label gives entry 0, and asking entry 0 for Labelled gives entry 1.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations;
    const AccessibleEntry& entry = reading_.entries[index];
    if ((match & QAccessible::Label) && entry.labelled_by != nullptr) {
      // A label that is in no entry has no accessible in the tree, so the relation is left out.
      if (const auto label = EntryOfControl(entry.labelled_by)) {
        if (QAccessibleInterface* iface = At(*label)) relations.append({iface, QAccessible::Label});
      }
    }
    if (match & QAccessible::Labelled) {
      for (std::size_t i = 0; i < reading_.entries.size(); ++i) {
        const TControl* label = reading_.entries[i].labelled_by;
        // EntryOfControl returns an empty optional for a label outside the entries, which compares
        // unequal to every index.
        if (label != nullptr && EntryOfControl(label) == index) {
          if (QAccessibleInterface* iface = At(i)) relations.append({iface, QAccessible::Labelled});
        }
      }
    }
    return relations;
  }

 private:
  // The registered accessibles hold pointers to these entries, so the vector must not be changed
  // or reallocated once they are made.
  CanvasReading reading_;
  std::vector<QAccessible::Id> ids_;  // per entry; 0 for an edit box
};

namespace {

QAccessible::Role RoleOf(const TGraphicControl& control) {
  if (dynamic_cast<const TGauge*>(&control) != nullptr) return QAccessible::ProgressBar;
  if (dynamic_cast<const TLabel*>(&control) != nullptr) return QAccessible::StaticText;
  if (dynamic_cast<const TBevel*>(&control) != nullptr) return QAccessible::Separator;
  return QAccessible::Graphic;
}

QString PercentText(const TGauge& gauge) {
  return QString::number(gauge.Value().PercentDone()) + QStringLiteral(" %");
}

// How a painted control reads by itself, when nothing describes its client area.
AccessibleEntry DefaultEntry(const TGraphicControl& control) {
  AccessibleEntry entry;
  entry.parts = {&control};
  entry.role = RoleOf(control);
  entry.name = control.AccessibleName();
  entry.description = control.HintText();
  // Stays null for anything but a gauge, which leaves the control without a numeric value.
  entry.gauge = dynamic_cast<const TGauge*>(&control);
  return entry;
}

// Something painted on the client area has no object of its own; this stands for it. Its value,
// if any, is read-only, and so is its text: the value as it reads, or a label's caption.
class PaintedAccessible : public QAccessibleInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
 public:
  // Reads `entry`, which outlives it (a described client area's), or its own copy of it.
  PaintedAccessible(const TFormCanvas& canvas, const AccessibleEntry& entry)
      : canvas_(&canvas), entry_(&entry) {
    Remember();
  }
  // Chosen for a temporary such as the result of DefaultEntry. The entry is moved into own_ first
  // and entry_ then points at that copy, which relies on own_ being declared before entry_.
  PaintedAccessible(const TFormCanvas& canvas, AccessibleEntry&& own)
      : canvas_(&canvas), own_(std::move(own)), entry_(&*own_) {
    Remember();
  }

  const AccessibleEntry& Entry() const { return *entry_; }

  // Changes of what it shows since the last call: whether it is shown, and its value text.
  std::optional<bool> VisibilityChanged() {
    // Reports a change once and takes the new state as the base for the next call. An entry counts
    // as shown while any part is, so one that goes from two visible parts to one reports nothing.
    const bool now = AnyPartVisible();
    if (now == last_visible_) return std::nullopt;
    last_visible_ = now;
    return now;
  }
  std::optional<QString> TextChangedFrom() {
    // Only entries with a value report here; a plain label's caption is readable as text but is
    // not tracked.
    if (!HasValue()) return std::nullopt;
    QString now = ValueText();
    if (now == last_text_) return std::nullopt;
    // Returns the old text and stores the new one in a single step, so LastText gives the new text
    // straight after this call.
    std::optional<QString> before = std::exchange(last_text_, std::move(now));
    return before;
  }
  QString LastText() const { return last_text_; }

  bool isValid() const override { return !entry_->parts.empty(); }
  QObject* object() const override { return nullptr; }
  // The native window of the canvas's top-level widget, which is null until that window has been
  // created.
  QWindow* window() const override { return canvas_->window()->windowHandle(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(const_cast<TFormCanvas*>(canvas_));
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text which) const override {
    switch (which) {
      case QAccessible::Name:
        return entry_->name;
      case QAccessible::Description:
        return entry_->description;
      case QAccessible::Value:
        return ValueText();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    QRect box;
    // Unites the visible parts only, so a hidden picture doesn't widen the box. With no part
    // visible all of them count, and a hidden entry still has a place. The boxes are in canvas
    // coordinates, hence the mapping through the canvas.
    for (const TGraphicControl* part : entry_->parts) {
      if (part->Visible() || !AnyPartVisible()) box |= part->BoundsRect();
    }
    return QRect(canvas_->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return entry_->role; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // A control can be set visible while its canvas is not on the screen, so both are asked.
    state.invisible = !AnyPartVisible() || !canvas_->isVisible();
    state.readOnly = true;
    return state;
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    const CanvasAccessibility* described = canvas_->Accessibility();
    if (described == nullptr) return {};
    // The accessible doesn't know its own index, so it finds its entry again by the first part.
    const auto index = described->EntryOfControl(entry_->parts.front());
    if (!index) return {};
    return described->RelationsOf(*index, match);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Offered only with a gauge, because the value methods below use the gauge pointer unchecked.
    // An entry with just value_text gets the text interface alone.
    if (type == QAccessible::ValueInterface && entry_->gauge != nullptr) {
      // The result is a void pointer, so the cast must first select the right base; with several
      // bases their addresses differ.
      return static_cast<QAccessibleValueInterface*>(this);
    }
    if (type == QAccessible::TextInterface && HasText()) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return nullptr;
  }

  // QAccessibleValueInterface: read-only, so a request to set it is refused.
  QVariant currentValue() const override { return entry_->gauge->Progress(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return entry_->gauge->Value().MaxValue(); }
  QVariant minimumValue() const override { return entry_->gauge->Value().MinValue(); }
  QVariant minimumStepSize() const override { return 1; }

  // QAccessibleTextInterface: no caret and no selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = Text();
    // A negative or too large end means the end of the text, and start is then held within 0 and
    // end. For "21 %", four characters long, (1, 99) becomes (1, 4) and gives "1 %", while (5, 2)
    // becomes (2, 2) and gives an empty string.
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // The text is not laid out glyph by glyph here: every character is somewhere in the box.
  QRect characterRect(int offset) const override {
    return offset >= 0 && offset < characterCount() ? rect() : QRect();
  }
  // With no glyph positions, a point anywhere in the box of a non-empty text answers offset 0; -1
  // means the text was missed.
  int offsetAtPoint(const QPoint& point) const override {
    return rect().contains(point) && characterCount() > 0 ? 0 : -1;
  }
  void scrollToSubstring(int, int) override {}
  // Reports the whole text as a single run without attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  // Sets the base for the first comparison, so both constructors call it once entry_ is set. It
  // may call the entry's value_text, which must therefore work as soon as the accessible is made.
  void Remember() {
    last_visible_ = AnyPartVisible();
    last_text_ = ValueText();
  }
  // A gauge reads as its percentage unless the entry says otherwise.
  bool HasValue() const { return entry_->value_text || entry_->gauge != nullptr; }
  QString ValueText() const {
    // The entry's own wording goes before the percentage, even where there is a gauge.
    if (entry_->value_text) return entry_->value_text();
    if (entry_->gauge != nullptr) return PercentText(*entry_->gauge);
    return {};
  }
  bool AnyPartVisible() const {
    return std::any_of(entry_->parts.begin(), entry_->parts.end(),
                       [](const TGraphicControl* part) { return part->Visible(); });
  }
  // Only a label that stands alone lends its caption as text; in an entry of several parts it does
  // not.
  const TLabel* Label() const {
    return entry_->parts.size() == 1 ? dynamic_cast<const TLabel*>(entry_->parts.front()) : nullptr;
  }
  bool HasText() const { return HasValue() || Label() != nullptr; }
  QString Text() const {
    if (HasValue()) return ValueText();
    if (const TLabel* label = Label()) return label->DisplayText();
    return {};
  }

  const TFormCanvas* canvas_;
  // Filled only for a default entry; for a described one it stays empty and entry_ points into the
  // CanvasAccessibility.
  std::optional<AccessibleEntry> own_;
  const AccessibleEntry* entry_;
  bool last_visible_ = false;
  QString last_text_;
};

// The accessible of a control on a client area nothing describes: made on first use.
QAccessibleInterface* DefaultInterfaceFor(const TGraphicControl& control) {
  // Id 0 means none made yet. A stored id is still looked up, since its accessible may be gone
  // from Qt's registry, and then a new one replaces it. The control must be on a canvas.
  if (control.AccessibleId() != 0) {
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(control.AccessibleId())) {
      return known;
    }
  }
  auto* created = new PaintedAccessible(*control.Canvas(), DefaultEntry(control));
  // Registration hands the object to Qt, which deletes it when its id is released; the control
  // keeps only the id.
  control.SetAccessibleId(QAccessible::registerAccessibleInterface(created));
  return created;
}

// Where a control is read: its entry's accessible, nullptr when it is not in the tree.
PaintedAccessible* PaintedInterfaceFor(const TGraphicControl& control) {
  const TFormCanvas* canvas = control.Canvas();
  if (canvas == nullptr) return nullptr;
  const CanvasAccessibility* described = canvas->Accessibility();
  // The cast holds because ids on controls come only from DefaultInterfaceFor, which registers
  // nothing but PaintedAccessible objects.
  if (described == nullptr) return static_cast<PaintedAccessible*>(DefaultInterfaceFor(control));
  const auto index = described->EntryOfControl(&control);
  // An entry with a widget is read through that widget's accessible, which is no
  // PaintedAccessible, so it must not reach the cast below.
  if (!index || described->Entries()[*index].widget != nullptr) return nullptr;
  return static_cast<PaintedAccessible*>(described->At(*index));
}

std::vector<TEdit*> EditsOf(const TFormCanvas& canvas) {
  const QList<TEdit*> edits = canvas.findChildren<TEdit*>(Qt::FindDirectChildrenOnly);
  return {edits.begin(), edits.end()};
}

// The client area: by its description, or else its painted controls first, in painting order,
// then its visible child windows.
class CanvasAccessible : public QAccessibleWidget {
 public:
  explicit CanvasAccessible(TFormCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::Client) {}

  QString text(QAccessible::Text which) const override {
    // An empty name in the description falls back to what the widget itself offers.
    if (which == QAccessible::Name && Described() != nullptr &&
        !Described()->Reading().name.isEmpty()) {
      return Described()->Reading().name;
    }
    return QAccessibleWidget::text(which);
  }
  QAccessible::Role role() const override {
    return Described() != nullptr ? Described()->Reading().role : QAccessibleWidget::role();
  }
  QAccessibleInterface* parent() const override {
    if (Described() != nullptr && Described()->Reading().window != nullptr) {
      return QAccessible::queryAccessibleInterface(Described()->Reading().window);
    }
    return QAccessibleWidget::parent();
  }

  int childCount() const override {
    if (!isValid()) return 0;
    if (const CanvasAccessibility* described = Described()) {
      // Described entries count whether shown or not; a hidden one is told apart by its invisible
      // state.
      return static_cast<int>(described->Entries().size());
    }
    return Painted() + static_cast<int>(ShownWindows().size());
  }

  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0 || index >= childCount()) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (const CanvasAccessibility* described = Described()) return described->At(at);
    if (index < Painted()) return DefaultInterfaceFor(*Canvas()->Controls()[at]);
    // Windows are numbered after the painted controls: with 5 controls and 2 shown windows, index
    // 6 is window 6 - 5 = 1. The range check above uses the same counts, so child and childCount
    // must keep the same order and filter.
    return QAccessible::queryAccessibleInterface(ShownWindows()[at - Canvas()->Controls().size()]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!isValid() || child == nullptr) return -1;
    // Comparing pointers works because child returns the registered accessible again instead of
    // making a new one. On an undescribed canvas this search can itself create accessibles for the
    // controls it passes.
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) return i;
    }
    return -1;
  }

  // The topmost control under the point, as the hints find it.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    // Qt asks in screen coordinates, while the controls are placed in those of the canvas.
    const QPoint point = Canvas()->mapFromGlobal(QPoint(x, y));
    if (!Canvas()->rect().contains(point)) return nullptr;
    const std::vector<TEdit*> edits = EditsOf(*Canvas());
    const TControl* top = TopControlAt(*Canvas(), edits, point);
    if (top == nullptr) return nullptr;
    if (const auto* edit = dynamic_cast<const TEdit*>(top)) {
      // An edit box left out of the description is not in the tree, so it must not be found by
      // position either.
      if (Described() != nullptr && !Described()->EntryOfWidget(edit)) return nullptr;
      return QAccessible::queryAccessibleInterface(const_cast<TEdit*>(edit));
    }
    // What is not an edit box is taken for a painted control; the result is null where the
    // description leaves it out.
    return PaintedInterfaceFor(*static_cast<const TGraphicControl*>(top));
  }

 private:
  TFormCanvas* Canvas() const { return static_cast<TFormCanvas*>(widget()); }
  // Asked anew on each call, so a later DescribeCanvas takes effect on an accessible that Qt
  // already holds. Null selects the default reading throughout this class.
  const CanvasAccessibility* Described() const {
    return isValid() ? Canvas()->Accessibility() : nullptr;
  }
  int Painted() const { return static_cast<int>(Canvas()->Controls().size()); }
  std::vector<QWidget*> ShownWindows() const {
    std::vector<QWidget*> shown;
    for (QObject* child : Canvas()->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      // Tests isHidden, not isVisible, so that children of a window that has not been shown yet
      // still count. Widgets that are windows of their own are left out.
      if (widget != nullptr && !widget->isWindow() && !widget->isHidden()) shown.push_back(widget);
    }
    return shown;
  }
};

void ToAssistiveTechnology(QAccessibleEvent* event) {
  QAccessible::updateAccessibility(event);
}

// One sink for the whole process, never null, so the callers use it unchecked.
AccessibleEventSink g_sink = &ToAssistiveTechnology;

// Goes by the object's type and ignores the class name. Returning nullptr leaves other objects to
// Qt's remaining factories.
QAccessibleInterface* CanvasFactory(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<TFormCanvas*>(object)) return new CanvasAccessible(canvas);
  if (auto* edit = qobject_cast<TEdit*>(object)) return new EditAccessible(edit);
  return nullptr;
}

// A value shown only as text changes as a whole: the old text goes, the new one comes.
void AnnounceTextChange(PaintedAccessible& iface) {
  if (iface.Entry().gauge != nullptr) return;  // its value change has said it
  if (const std::optional<QString> before = iface.TextChangedFrom()) {
    QAccessibleTextUpdateEvent event(&iface, 0, *before, iface.LastText());
    g_sink(&event);
  }
}

}  // namespace

void InstallPaintedControlAccessibility() {
  // The static's initializer runs only at the first call, so repeated calls add no second factory.
  static const bool installed = [] {
    QAccessible::installFactory(&CanvasFactory);
    return true;
  }();
  (void)installed;
}

void DescribeCanvas(TFormCanvas& canvas, CanvasReading reading) {
  // Drops the accessibles made under the default reading; otherwise a control could have two, one
  // of them no longer in the tree.
  for (const auto& control : canvas.Controls()) ReleaseAccessible(*control);
  for (const AccessibleEntry& entry : reading.entries) {
    if (entry.widget == nullptr) continue;
    entry.widget->setAccessibleName(entry.name);
    entry.widget->setAccessibleDescription(entry.description);
  }
  // The reading moves to its final place before any accessible is made, because each one keeps the
  // address of its entry.
  auto described = std::make_shared<CanvasAccessibility>(std::move(reading));
  std::vector<QAccessible::Id> ids;
  for (const AccessibleEntry& entry : described->Entries()) {
    // The entry is a const reference here, so the constructor that refers to it is chosen, not the
    // one that takes its own copy.
    ids.push_back(entry.widget != nullptr ? 0
                                          : QAccessible::registerAccessibleInterface(
                                                new PaintedAccessible(canvas, entry)));
  }
  described->SetIds(std::move(ids));
  // The canvas gets the description only when its ids are complete. An earlier description is
  // released here, and its accessibles go with its last owner.
  canvas.SetAccessibility(std::move(described));
  // Sent last, so a reader that asks for the children in response already gets the new ones.
  QAccessibleEvent reorder(&canvas, QAccessible::ObjectReorder);
  g_sink(&reorder);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> RelationsOf(
    const QWidget& widget, QAccessible::Relation match) {
  // Only a direct child of the canvas can have an entry, so the parent is the only place to look.
  const auto* canvas = qobject_cast<const TFormCanvas*>(widget.parentWidget());
  if (canvas == nullptr || canvas->Accessibility() == nullptr) return {};
  const auto index = canvas->Accessibility()->EntryOfWidget(&widget);
  if (!index) return {};
  return canvas->Accessibility()->RelationsOf(*index, match);
}

void AnnounceValueChange(const TGraphicControl& control, const QVariant& value) {
  PaintedAccessible* iface = PaintedInterfaceFor(control);
  if (iface == nullptr) return;
  // The numeric event is sent only when the control is the gauge of its entry. For another part of
  // the same entry, or a control without a gauge, only the text comparison below can report
  // something.
  if (iface->Entry().gauge == &control) {
    QAccessibleValueChangeEvent event(iface, value);
    g_sink(&event);
  }
  AnnounceTextChange(*iface);
}

void AnnounceVisibilityChange(const TGraphicControl& control) {
  PaintedAccessible* iface = PaintedInterfaceFor(control);
  if (iface == nullptr) return;
  if (const std::optional<bool> shown = iface->VisibilityChanged()) {
    QAccessibleEvent event(iface, *shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    g_sink(&event);
  }
  // Hiding or showing one part can change what value_text returns even when the entry as a whole
  // stays visible, so the text is compared here too.
  AnnounceTextChange(*iface);
}

AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink) {
  // The previous sink is returned so that a caller can put it back later; passing nullptr restores
  // the default.
  const AccessibleEventSink previous = g_sink;
  g_sink = sink != nullptr ? sink : &ToAssistiveTechnology;
  return previous;
}

void ReleaseAccessible(const TGraphicControl& control) {
  // Reaches only accessibles made for the default reading, whose id is on the control. Those of a
  // description belong to its CanvasAccessibility.
  if (control.AccessibleId() == 0) return;
  if (QCoreApplication::instance() != nullptr) {
    QAccessible::deleteAccessibleInterface(control.AccessibleId());
  }
  // Cleared even without an application, so the stale id is not looked up or deleted again.
  control.SetAccessibleId(0);
}

}  // namespace jtx
