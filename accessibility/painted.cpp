#include "accessibility/painted.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "accessibility/edit.h"
#include "plant/values.h"
#include "screen/edit.h"
#include "screen/form_canvas.h"
#include "screen/graphic_control.h"
#include "screen/hint_targets.h"

namespace jtx {
namespace {
class PaintedAccessible;
}  // namespace

// What assistive technology reads of one client area: its description, or else each painted
// control by itself; the accessibles made for them; and the subscriptions through which it hears
// what the controls show. The client area holds it and drops it while its controls are all there.
class CanvasAccessibility {
 public:
  // Each painted control by itself, its accessible made on first use.
  explicit CanvasAccessibility(TFormCanvas& canvas) : canvas_(&canvas) {}
  CanvasAccessibility(TFormCanvas& canvas, CanvasReading reading);
  ~CanvasAccessibility();
  CanvasAccessibility(const CanvasAccessibility&) = delete;
  CanvasAccessibility& operator=(const CanvasAccessibility&) = delete;

  // The description; nullptr for the default reading.
  const CanvasReading* Described() const { return reading_ ? &*reading_ : nullptr; }

  // Of a description: the accessible that reads entry `index`, the entry that stands for a
  // control or an edit, and the relations of an entry: what labels it, and what it labels.
  QAccessibleInterface* At(std::size_t index) const;
  std::optional<std::size_t> EntryOfControl(const TControl* control) const;
  std::optional<std::size_t> EntryOfWidget(const QWidget* widget) const;
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> RelationsOf(
      std::size_t index, QAccessible::Relation match) const;

  // Where a painted control is read: its entry's accessible; nullptr when it is not in the tree.
  PaintedAccessible* PaintedFor(const TGraphicControl& control);

 private:
  // Announces what `part` shows on the accessible `id` from now on.
  void Hear(const TGraphicControl& part, QAccessible::Id id);

  TFormCanvas* canvas_;
  std::optional<CanvasReading> reading_;
  std::vector<QAccessible::Id> ids_;  // per entry of the description; 0 for an edit box
  std::unordered_map<const TGraphicControl*, QAccessible::Id> own_;  // of the default reading
  std::vector<ChangeNotice::Subscription> heard_;
};

namespace {

QString PercentText(const Gauge& gauge) {
  return QString::number(gauge.PercentDone()) + QStringLiteral(" %");
}

// How a painted control reads by itself, when nothing describes its client area.
AccessibleEntry DefaultEntry(const TGraphicControl& control) {
  AccessibleEntry entry;
  entry.parts = {&control};
  entry.role = control.AccessibleRole();
  entry.name = control.AccessibleName();
  entry.description = control.HintText();
  entry.gauge = control.ShownValue();
  return entry;
}

// Something painted on the client area has no object of its own; this stands for it. Its value,
// if any, is read-only, and so is its text: the value as it reads, or the text a control shows.
class PaintedAccessible : public QAccessibleInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
 public:
  // Reads `entry`, which outlives it (a described client area's), or its own copy of it.
  PaintedAccessible(const TFormCanvas& canvas, const AccessibleEntry& entry)
      : canvas_(&canvas), entry_(&entry) {
    Remember();
  }
  PaintedAccessible(const TFormCanvas& canvas, AccessibleEntry&& own)
      : canvas_(&canvas), own_(std::move(own)), entry_(&*own_) {
    Remember();
  }

  const AccessibleEntry& Entry() const { return *entry_; }

  // Changes of what it shows since the last call: whether it is shown, and its value text.
  std::optional<bool> VisibilityChanged() {
    const bool now = AnyPartVisible();
    if (now == last_visible_) return std::nullopt;
    last_visible_ = now;
    return now;
  }
  std::optional<QString> TextChangedFrom() {
    if (!HasValue()) return std::nullopt;
    QString now = ValueText();
    if (now == last_text_) return std::nullopt;
    std::optional<QString> before = std::exchange(last_text_, std::move(now));
    return before;
  }
  QString LastText() const { return last_text_; }

  bool isValid() const override { return !entry_->parts.empty(); }
  QObject* object() const override { return nullptr; }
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
    for (const TGraphicControl* part : entry_->parts) {
      if (part->Visible() || !AnyPartVisible()) box |= part->BoundsRect();
    }
    return QRect(canvas_->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return entry_->role; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !AnyPartVisible() || !canvas_->isVisible();
    state.readOnly = true;
    return state;
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    const CanvasAccessibility* room = canvas_->Accessibility();
    if (room == nullptr || room->Described() == nullptr) return {};
    const auto index = room->EntryOfControl(entry_->parts.front());
    if (!index) return {};
    return room->RelationsOf(*index, match);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && entry_->gauge != nullptr) {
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
  QVariant maximumValue() const override { return entry_->gauge->MaxValue(); }
  QVariant minimumValue() const override { return entry_->gauge->MinValue(); }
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
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // The text is not laid out glyph by glyph here: every character is somewhere in the box.
  QRect characterRect(int offset) const override {
    return offset >= 0 && offset < characterCount() ? rect() : QRect();
  }
  int offsetAtPoint(const QPoint& point) const override {
    return rect().contains(point) && characterCount() > 0 ? 0 : -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  void Remember() {
    last_visible_ = AnyPartVisible();
    last_text_ = ValueText();
  }
  // A gauge reads as its percentage unless the entry says otherwise.
  bool HasValue() const { return entry_->value_text || entry_->gauge != nullptr; }
  QString ValueText() const {
    if (entry_->value_text) return entry_->value_text();
    if (entry_->gauge != nullptr) return PercentText(*entry_->gauge);
    return {};
  }
  bool AnyPartVisible() const {
    return std::any_of(entry_->parts.begin(), entry_->parts.end(),
                       [](const TGraphicControl* part) { return part->Visible(); });
  }
  // The text a control standing alone shows (a label's caption).
  std::optional<QString> ShownText() const {
    return entry_->parts.size() == 1 ? entry_->parts.front()->ShownText() : std::nullopt;
  }
  bool HasText() const { return HasValue() || ShownText().has_value(); }
  QString Text() const {
    if (HasValue()) return ValueText();
    return ShownText().value_or(QString());
  }

  const TFormCanvas* canvas_;
  std::optional<AccessibleEntry> own_;
  const AccessibleEntry* entry_;
  bool last_visible_ = false;
  QString last_text_;
};

void ToAssistiveTechnology(QAccessibleEvent* event) {
  QAccessible::updateAccessibility(event);
}

AccessibleEventSink g_sink = &ToAssistiveTechnology;

PaintedAccessible* PaintedById(QAccessible::Id id) {
  return static_cast<PaintedAccessible*>(QAccessible::accessibleInterface(id));
}

// A value shown only as text changes as a whole: the old text goes, the new one comes.
void AnnounceTextChange(PaintedAccessible& iface) {
  if (iface.Entry().gauge != nullptr) return;  // its value change has said it
  if (const std::optional<QString> before = iface.TextChangedFrom()) {
    QAccessibleTextUpdateEvent event(&iface, 0, *before, iface.LastText());
    g_sink(&event);
  }
}

// A gauge that a part of accessible `id` shows has changed.
void AnnounceValueChange(QAccessible::Id id, const Gauge& shown) {
  PaintedAccessible* iface = PaintedById(id);
  if (iface == nullptr) return;
  if (iface->Entry().gauge == &shown) {
    QAccessibleValueChangeEvent event(iface, QVariant(shown.Progress()));
    g_sink(&event);
  }
  AnnounceTextChange(*iface);
}

// A part of accessible `id` was shown or hidden.
void AnnounceVisibilityChange(QAccessible::Id id) {
  PaintedAccessible* iface = PaintedById(id);
  if (iface == nullptr) return;
  if (const std::optional<bool> shown = iface->VisibilityChanged()) {
    QAccessibleEvent event(iface, *shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    g_sink(&event);
  }
  AnnounceTextChange(*iface);
}

}  // namespace

CanvasAccessibility::CanvasAccessibility(TFormCanvas& canvas, CanvasReading reading)
    : canvas_(&canvas), reading_(std::move(reading)) {
  // The entries stay where they are from here on: the accessibles read them in place.
  const std::vector<AccessibleEntry>& entries = reading_->entries;
  for (const AccessibleEntry& entry : entries) {
    ids_.push_back(entry.edit != nullptr ? 0
                                         : QAccessible::registerAccessibleInterface(
                                               new PaintedAccessible(canvas, entry)));
  }
  // A control is read by the first entry it is a part of.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const TGraphicControl* part : entries[i].parts) {
      if (EntryOfControl(part) == i) Hear(*part, ids_[i]);
    }
  }
}

CanvasAccessibility::~CanvasAccessibility() {
  // Nothing is announced from here on.
  heard_.clear();
  if (QCoreApplication::instance() == nullptr) return;
  for (const QAccessible::Id id : ids_) {
    if (id != 0) QAccessible::deleteAccessibleInterface(id);
  }
  for (const auto& [control, id] : own_) QAccessible::deleteAccessibleInterface(id);
}

void CanvasAccessibility::Hear(const TGraphicControl& part, QAccessible::Id id) {
  heard_.push_back(part.VisibleValue().Changes().Listen([id] { AnnounceVisibilityChange(id); }));
  if (const Gauge* gauge = part.ShownValue()) {
    heard_.push_back(gauge->Changes().Listen([id, gauge] { AnnounceValueChange(id, *gauge); }));
  }
}

QAccessibleInterface* CanvasAccessibility::At(std::size_t index) const {
  const AccessibleEntry& entry = reading_->entries[index];
  if (entry.edit != nullptr) return QAccessible::queryAccessibleInterface(entry.edit);
  return QAccessible::accessibleInterface(ids_[index]);
}

std::optional<std::size_t> CanvasAccessibility::EntryOfControl(const TControl* control) const {
  const std::vector<AccessibleEntry>& entries = reading_->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AccessibleEntry& entry = entries[i];
    if (entry.edit != nullptr && entry.edit == control) return i;
    if (std::find(entry.parts.begin(), entry.parts.end(), control) != entry.parts.end()) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> CanvasAccessibility::EntryOfWidget(const QWidget* widget) const {
  const std::vector<AccessibleEntry>& entries = reading_->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].edit != nullptr && entries[i].edit == widget) return i;
  }
  return std::nullopt;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> CanvasAccessibility::RelationsOf(
    std::size_t index, QAccessible::Relation match) const {
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations;
  const std::vector<AccessibleEntry>& entries = reading_->entries;
  const AccessibleEntry& entry = entries[index];
  if ((match & QAccessible::Label) && entry.labelled_by != nullptr) {
    if (const auto label = EntryOfControl(entry.labelled_by)) {
      if (QAccessibleInterface* iface = At(*label)) relations.append({iface, QAccessible::Label});
    }
  }
  if (match & QAccessible::Labelled) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TControl* label = entries[i].labelled_by;
      if (label != nullptr && EntryOfControl(label) == index) {
        if (QAccessibleInterface* iface = At(i)) relations.append({iface, QAccessible::Labelled});
      }
    }
  }
  return relations;
}

PaintedAccessible* CanvasAccessibility::PaintedFor(const TGraphicControl& control) {
  if (reading_) {
    const auto index = EntryOfControl(&control);
    if (!index || reading_->entries[*index].edit != nullptr) return nullptr;
    return static_cast<PaintedAccessible*>(At(*index));
  }
  if (const auto known = own_.find(&control); known != own_.end()) {
    if (PaintedAccessible* iface = PaintedById(known->second)) return iface;
  }
  auto* created = new PaintedAccessible(*canvas_, DefaultEntry(control));
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(created);
  own_[&control] = id;
  Hear(control, id);
  return created;
}

namespace {

// What reads a client area, made with the default reading on first use.
CanvasAccessibility& RoomOf(TFormCanvas& canvas) {
  if (canvas.Accessibility() == nullptr) {
    canvas.SetAccessibility(std::make_shared<CanvasAccessibility>(canvas));
  }
  return *canvas.Accessibility();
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
    if (which == QAccessible::Name && Described() != nullptr && !Described()->name.isEmpty()) {
      return Described()->name;
    }
    return QAccessibleWidget::text(which);
  }
  QAccessible::Role role() const override {
    return Described() != nullptr ? Described()->role : QAccessibleWidget::role();
  }
  QAccessibleInterface* parent() const override {
    if (Described() != nullptr && Described()->window != nullptr) {
      return QAccessible::queryAccessibleInterface(Described()->window);
    }
    return QAccessibleWidget::parent();
  }

  int childCount() const override {
    if (!isValid()) return 0;
    if (const CanvasReading* described = Described()) {
      return static_cast<int>(described->entries.size());
    }
    return Painted() + static_cast<int>(ShownWindows().size());
  }

  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0 || index >= childCount()) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (Described() != nullptr) return Canvas()->Accessibility()->At(at);
    if (index < Painted()) return RoomOf(*Canvas()).PaintedFor(*Canvas()->Controls()[at]);
    return QAccessible::queryAccessibleInterface(ShownWindows()[at - Canvas()->Controls().size()]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!isValid() || child == nullptr) return -1;
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) return i;
    }
    return -1;
  }

  // The topmost control under the point, as the hints find it.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    const QPoint point = Canvas()->mapFromGlobal(QPoint(x, y));
    if (!Canvas()->rect().contains(point)) return nullptr;
    const std::vector<TEdit*> edits = EditsOf(*Canvas());
    const TControl* top = TopControlAt(*Canvas(), edits, point);
    if (top == nullptr) return nullptr;
    // Told apart by what it is, not by its class: one of the edits, or the painted control there.
    if (const auto edit = std::find(edits.begin(), edits.end(), top); edit != edits.end()) {
      if (Described() != nullptr && !Canvas()->Accessibility()->EntryOfWidget(*edit)) {
        return nullptr;
      }
      return QAccessible::queryAccessibleInterface(*edit);
    }
    const TGraphicControl* painted = Canvas()->ControlAt(point);
    return painted != nullptr ? RoomOf(*Canvas()).PaintedFor(*painted) : nullptr;
  }

 private:
  TFormCanvas* Canvas() const { return static_cast<TFormCanvas*>(widget()); }
  const CanvasReading* Described() const {
    if (!isValid() || Canvas()->Accessibility() == nullptr) return nullptr;
    return Canvas()->Accessibility()->Described();
  }
  int Painted() const { return static_cast<int>(Canvas()->Controls().size()); }
  std::vector<QWidget*> ShownWindows() const {
    std::vector<QWidget*> shown;
    for (QObject* child : Canvas()->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget != nullptr && !widget->isWindow() && !widget->isHidden()) shown.push_back(widget);
    }
    return shown;
  }
};

QAccessibleInterface* CanvasFactory(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<TFormCanvas*>(object)) return new CanvasAccessible(canvas);
  if (auto* edit = qobject_cast<TEdit*>(object)) return new EditAccessible(edit);
  return nullptr;
}

}  // namespace

void InstallPaintedControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&CanvasFactory);
    return true;
  }();
  (void)installed;
}

void DescribeCanvas(TFormCanvas& canvas, CanvasReading reading) {
  // What read it before goes first, the accessibles of the default reading with it.
  canvas.SetAccessibility(nullptr);
  for (const AccessibleEntry& entry : reading.entries) {
    if (entry.edit == nullptr) continue;
    entry.edit->setAccessibleName(entry.name);
    entry.edit->setAccessibleDescription(entry.description);
  }
  canvas.SetAccessibility(std::make_shared<CanvasAccessibility>(canvas, std::move(reading)));
  QAccessibleEvent reorder(&canvas, QAccessible::ObjectReorder);
  g_sink(&reorder);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> RelationsOf(
    const QWidget& widget, QAccessible::Relation match) {
  const auto* canvas = qobject_cast<const TFormCanvas*>(widget.parentWidget());
  if (canvas == nullptr || canvas->Accessibility() == nullptr) return {};
  const CanvasAccessibility& room = *canvas->Accessibility();
  if (room.Described() == nullptr) return {};
  const auto index = room.EntryOfWidget(&widget);
  if (!index) return {};
  return room.RelationsOf(*index, match);
}

AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink) {
  const AccessibleEventSink previous = g_sink;
  g_sink = sink != nullptr ? sink : &ToAssistiveTechnology;
  return previous;
}

}  // namespace jtx
