#pragma once

#include <QAccessible>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

class QAccessibleEvent;
class QWidget;

namespace jtx {

class Gauge;
class TControl;
class TEdit;
class TFormCanvas;
class TGraphicControl;

// Lets assistive technology see the controls painted on a client area as children of it, each
// with the role it says it has, a name and, for a control that shows a value, that value; and the
// edit boxes as editable text with the name and relations the window gives them. What they show
// is heard from their values' change notices. Before the first client area is made; safe to call
// more than once.
void InstallPaintedControlAccessibility();

// One thing the client area reads as: a painted control, several painted controls that show
// one thing together (a pump's two pictures and its gauge), or an edit box.
struct AccessibleEntry {
  // The painted controls it stands for; hit-testing finds it at any of them, and it is where
  // they are together. Empty for an edit box.
  std::vector<const TGraphicControl*> parts{};
  // An edit box, read through its own accessible as editable text; of the rest only name,
  // description (both set on the box) and labelled_by apply to it.
  TEdit* edit = nullptr;
  QAccessible::Role role = QAccessible::Graphic;
  QString name{};
  QString description{};
  // A read-only numeric value (minimum, maximum, current), announced as it changes; one that a
  // part shows.
  const Gauge* gauge = nullptr;
  // The value as it reads, unit included ("zapnuto"); a gauge's reads as its percentage ("21 %")
  // unless this says otherwise. Announced as a text change when it changes, unless the gauge's
  // value change says it already.
  std::function<QString()> value_text{};
  // The painted label that labels it; the label reads as the label for it in turn.
  const TControl* labelled_by = nullptr;
};

// How the client area reads: its name and role, what stands above it in the tree (the window,
// so that the scrolling frames between are left out), and its entries in reading order. A
// control in no entry is not in the tree; where it is the topmost control under a point, the
// client area itself is found there.
struct CanvasReading {
  QString name;
  QAccessible::Role role = QAccessible::Client;
  QWidget* window = nullptr;
  std::vector<AccessibleEntry> entries;
};

// Replaces the client area's default reading (every painted control by itself, then every
// visible child window). Entries name controls of that client area and its edits. Kept until
// the client area goes or is described again.
void DescribeCanvas(TFormCanvas& canvas, CanvasReading reading);

// The relations the client area's reading gives a child window of it (an edit labelled by a
// painted label); none for a window it does not describe.
QList<QPair<QAccessibleInterface*, QAccessible::Relation>> RelationsOf(const QWidget& widget,
                                                                       QAccessible::Relation match);

// Where the announcements of changes go: QAccessible::updateAccessibility unless replaced.
// Returns the sink that was in place.
using AccessibleEventSink = void (*)(QAccessibleEvent* event);
AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink);

}  // namespace jtx
