#include "screen/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include "screen/bevel.h"
#include "screen/form_canvas.h"
#include "screen/gauge.h"
#include "screen/label.h"

namespace jtx {
namespace {

QAccessible::Role RoleOf(const TGraphicControl& control) {
  if (dynamic_cast<const TGauge*>(&control) != nullptr) return QAccessible::ProgressBar;
  if (dynamic_cast<const TLabel*>(&control) != nullptr) return QAccessible::StaticText;
  if (dynamic_cast<const TBevel*>(&control) != nullptr) return QAccessible::Separator;
  return QAccessible::Graphic;
}

// A control painted on the client area has no object of its own; this stands for it.
class PaintedControlAccessible : public QAccessibleInterface, public QAccessibleValueInterface {
 public:
  explicit PaintedControlAccessible(const TGraphicControl& control)
      : control_(&control), gauge_(dynamic_cast<const TGauge*>(&control)) {}

  bool isValid() const override { return control_->Canvas() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const TFormCanvas* canvas = control_->Canvas();
    return canvas != nullptr ? canvas->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(control_->Canvas());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text which) const override {
    switch (which) {
      case QAccessible::Name:
        return control_->AccessibleName();
      case QAccessible::Description:
        return control_->HintText();
      case QAccessible::Value:
        return gauge_ != nullptr ? QString::number(gauge_->Value().PercentDone()) + u'%'
                                 : QString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const TFormCanvas* canvas = control_->Canvas();
    const QRect box = control_->BoundsRect();
    if (canvas == nullptr) return box;
    return QRect(canvas->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return RoleOf(*control_); }
  QAccessible::State state() const override {
    QAccessible::State state;
    const TFormCanvas* canvas = control_->Canvas();
    state.invisible = !control_->Visible() || canvas == nullptr || !canvas->isVisible();
    state.readOnly = true;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && gauge_ != nullptr) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return nullptr;
  }

  QVariant currentValue() const override { return gauge_->Progress(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return gauge_->Value().MaxValue(); }
  QVariant minimumValue() const override { return gauge_->Value().MinValue(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const TGraphicControl* control_;
  const TGauge* gauge_;
};

QAccessibleInterface* InterfaceFor(const TGraphicControl& control) {
  if (control.AccessibleId() != 0) {
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(control.AccessibleId())) {
      return known;
    }
  }
  auto* created = new PaintedControlAccessible(control);
  control.SetAccessibleId(QAccessible::registerAccessibleInterface(created));
  return created;
}

// The client area: its painted controls first, in painting order, then its child windows.
class CanvasAccessible : public QAccessibleWidget {
 public:
  explicit CanvasAccessible(TFormCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::Client) {}

  int childCount() const override { return Painted() + QAccessibleWidget::childCount(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    if (index < Painted())
      return InterfaceFor(*Canvas()->Controls()[static_cast<std::size_t>(index)]);
    return QAccessibleWidget::child(index - Painted());
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto& controls = Canvas()->Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i]->AccessibleId() != 0 &&
          QAccessible::accessibleInterface(controls[i]->AccessibleId()) == child) {
        return static_cast<int>(i);
      }
    }
    const int widget_index = QAccessibleWidget::indexOfChild(child);
    return widget_index < 0 ? -1 : widget_index + Painted();
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (QAccessibleInterface* window_child = QAccessibleWidget::childAt(x, y)) return window_child;
    const TGraphicControl* control = Canvas()->ControlAt(Canvas()->mapFromGlobal(QPoint(x, y)));
    return control != nullptr ? InterfaceFor(*control) : nullptr;
  }

 private:
  TFormCanvas* Canvas() const { return static_cast<TFormCanvas*>(widget()); }
  int Painted() const { return static_cast<int>(Canvas()->Controls().size()); }
};

void ToAssistiveTechnology(QAccessibleEvent* event) {
  QAccessible::updateAccessibility(event);
}

AccessibleEventSink g_sink = &ToAssistiveTechnology;

QAccessibleInterface* CanvasFactory(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<TFormCanvas*>(object)) return new CanvasAccessible(canvas);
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

void AnnounceValueChange(const TGraphicControl& control, const QVariant& value) {
  if (control.Canvas() == nullptr) return;
  QAccessibleValueChangeEvent event(InterfaceFor(control), value);
  g_sink(&event);
}

void AnnounceVisibilityChange(const TGraphicControl& control) {
  if (control.Canvas() == nullptr) return;
  QAccessibleEvent event(InterfaceFor(control),
                         control.Visible() ? QAccessible::ObjectShow : QAccessible::ObjectHide);
  g_sink(&event);
}

AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink) {
  const AccessibleEventSink previous = g_sink;
  g_sink = sink != nullptr ? sink : &ToAssistiveTechnology;
  return previous;
}

void ReleaseAccessible(const TGraphicControl& control) {
  if (control.AccessibleId() == 0) return;
  if (QCoreApplication::instance() != nullptr) {
    QAccessible::deleteAccessibleInterface(control.AccessibleId());
  }
  control.SetAccessibleId(0);
}

}  // namespace jtx
