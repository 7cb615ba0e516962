#include "accessibility/form.h"

#include <QAccessibleWidget>
#include <QScrollArea>

#include <vector>

#include "accessibility/painted.h"
#include "screen/top.h"

namespace jtx {
namespace {

QString Numbered(const char* text, std::size_t index) {
  return QString::fromUtf8(text).arg(index + 1);
}

// The window reads as a frame named by its caption, its client area right below it: the
// scrolling frames between are only how the layout is shown.
class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window) {}

  int childCount() const override { return isValid() ? static_cast<int>(Children().size()) : 0; }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> children = isValid() ? Children() : std::vector<QWidget*>();
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!isValid() || child == nullptr) return -1;
    const std::vector<QWidget*> children = Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i] == child->object()) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    const QPoint point(x, y);
    for (QWidget* widget : Children()) {
      if (Shown(*widget).contains(point)) return QAccessible::queryAccessibleInterface(widget);
    }
    return nullptr;
  }

 private:
  TForm1* Form() const { return static_cast<TForm1*>(widget()); }
  // The client area, then any other window of the form's own but the scrolling frame.
  std::vector<QWidget*> Children() const {
    std::vector<QWidget*> children{Form()->ClientArea()};
    for (QObject* object : Form()->children()) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget != nullptr && widget != Form()->ScrollArea() && !widget->isWindow() &&
          !widget->isHidden()) {
        children.push_back(widget);
      }
    }
    return children;
  }
  // Where a child shows on the screen: the client area only through the scrolling frame's view.
  QRect Shown(const QWidget& widget) const {
    const QRect own(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    if (&widget != Form()->ClientArea()) return own;
    const QWidget* view = Form()->ScrollArea()->viewport();
    return own & QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
  }
};

QAccessibleInterface* FormFactory(const QString&, QObject* object) {
  if (auto* form = qobject_cast<TForm1*>(object)) return new FormAccessible(form);
  return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
  InstallPaintedControlAccessibility();
  static const bool installed = [] {
    QAccessible::installFactory(&FormFactory);
    return true;
  }();
  (void)installed;
}

void DescribeForAssistiveTechnology(TForm1& form) {
  CanvasReading reading;
  reading.name = QStringLiteral("Schéma topení");
  reading.role = QAccessible::Pane;
  reading.window = &form;
  auto& entries = reading.entries;

  // A pump reads as running or stopped, as its pictures show it.
  const auto pump = [&form](std::size_t i, std::vector<const TGraphicControl*> parts) {
    const TImage* stopped = form.StoppedPictures()[i];
    parts.insert(parts.begin(), {stopped, form.RunningPictures()[i]});
    AccessibleEntry entry;
    entry.parts = std::move(parts);
    entry.role = QAccessible::EditableText;  // read-only: a readout of the pump's state
    entry.name = Numbered("Čerpadlo %1", i);
    entry.description = stopped->Hint();
    entry.value_text = [stopped] {
      return stopped->Visible() ? QStringLiteral("vypnuto") : QStringLiteral("zapnuto");
    };
    return entry;
  };

  entries.push_back(pump(0, {}));
  entries.push_back(AccessibleEntry{
      .parts = {form.PumpGauges()[0]},
      .role = form.PumpGauges()[0]->AccessibleRole(),
      .name = QStringLiteral("Čerpadlo 1, otáčky"),
      .description = QStringLiteral("otáčky čerpadla č.1 v procentech, řídí je frekvenční měnič"),
      .gauge = &form.PumpGauges()[0]->Value(),
  });
  entries.push_back(AccessibleEntry{
      .parts = {form.Converter()},
      .role = form.Converter()->AccessibleRole(),
      .name = QStringLiteral("Frekvenční měnič čerpadla 1"),
      .description = form.Converter()->Hint(),
  });
  // Pumps 2 and 3 are only on or off: their gauges show 0 or 100 and read as the pump's state.
  entries.push_back(pump(1, {form.PumpGauges()[1]}));
  entries.push_back(pump(2, {form.PumpGauges()[2]}));

  entries.push_back(AccessibleEntry{
      .edit = form.FlowEdit(),
      .role = form.FlowEdit()->AccessibleRole(),
      .name = QStringLiteral("Průtok"),
      .description = QStringLiteral("průtok v procentech; hodnotu přepisuje program, co do pole "
                                    "napíšete, se nepoužije"),
      .labelled_by = form.FlowUnitLabel(),
  });
  // A unit label reads as what it labels, so that the box it labels reads the same by it.
  entries.push_back(AccessibleEntry{
      .parts = {form.FlowUnitLabel()},
      .role = form.FlowUnitLabel()->AccessibleRole(),
      .name = QStringLiteral("Průtok v procentech"),
  });

  for (std::size_t i = 0; i < 3; ++i) {
    entries.push_back(AccessibleEntry{
        .parts = {form.ValveGauges()[i]},
        .role = form.ValveGauges()[i]->AccessibleRole(),
        .name = Numbered("Ventil větve %1", i),
        .description = form.ValveGauges()[i]->Hint(),
        .gauge = &form.ValveGauges()[i]->Value(),
    });
    entries.push_back(AccessibleEntry{
        .edit = form.TargetEdits()[i],
        .role = form.TargetEdits()[i]->AccessibleRole(),
        .name = Numbered("Cílová teplota větve %1", i),
        .description = form.TargetEdits()[i]->Hint(),
        .labelled_by = form.UnitLabels()[i],
    });
    entries.push_back(AccessibleEntry{
        .parts = {form.UnitLabels()[i]},
        .role = form.UnitLabels()[i]->AccessibleRole(),
        .name = Numbered("Cílová teplota větve %1 ve stupních Celsia", i),
    });
  }

  for (const TLabel* label : form.SchematicLabels()) {
    entries.push_back(AccessibleEntry{
        .parts = {label},
        .role = label->AccessibleRole(),
        .name = label->DisplayText(),
    });
  }
  // Left out: the schematic (the client area is named for it), the bevel lines, the pictures and
  // gauges folded into the pumps, and the hidden readouts of the temperature offsets.
  DescribeCanvas(*form.ClientArea(), std::move(reading));
}

}  // namespace jtx
