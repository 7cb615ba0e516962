#pragma once

#include <QVariant>

class QAccessibleEvent;

namespace jtx {

class TGraphicControl;

// Lets assistive technology see the controls painted on the window's client area as children
// of it, each with a role, a name and, for a gauge, its value. Safe to call more than once.
void InstallPaintedControlAccessibility();

// Tells assistive technology that a painted control's value or visibility changed.
void AnnounceValueChange(const TGraphicControl& control, const QVariant& value);
void AnnounceVisibilityChange(const TGraphicControl& control);

// Where the announcements go: QAccessible::updateAccessibility unless replaced. Returns the sink
// that was in place.
using AccessibleEventSink = void (*)(QAccessibleEvent* event);
AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink);

// Drops what assistive technology holds of a control that is going away.
void ReleaseAccessible(const TGraphicControl& control);

}  // namespace jtx
