#pragma once

#include <QAccessible>
#include <QString>
#include <QVariant>

#include <vector>

#include "accessibility/painted.h"

namespace jtx::testing {

// One announcement to assistive technology, as it was made.
struct Announcement {
  QAccessible::Event type;
  QAccessibleInterface* source;
  QVariant value;    // of a value change
  QString removed;   // of a text change
  QString inserted;  // of a text change
};

// Hears every announcement while it lives.
class Listening {
 public:
  explicit Listening(std::vector<Announcement>& heard) : previous_(SetAccessibleEventSink(&Hear)) {
    heard_ = &heard;
  }
  ~Listening() {
    SetAccessibleEventSink(previous_);
    heard_ = nullptr;
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  static void Hear(QAccessibleEvent* event) {
    Announcement heard{event->type(), event->accessibleInterface(), {}, {}, {}};
    if (event->type() == QAccessible::ValueChanged) {
      heard.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    } else if (event->type() == QAccessible::TextUpdated) {
      heard.removed = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
      heard.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    }
    heard_->push_back(heard);
  }

  static inline std::vector<Announcement>* heard_ = nullptr;
  AccessibleEventSink previous_;
};

}  // namespace jtx::testing
