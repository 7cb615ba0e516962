#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <string>
#include <utility>

namespace jtx {

// What every control of the window has, painted or not: a designer name and a hint.
class TControl {
 public:
  explicit TControl(std::string name) : name_(std::move(name)) {}
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }

  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show) { show_hint_ = show; }
  // What the hint display shows for this control: the hint up to its first "|", or nothing when
  // the control does not take part in hints.
  QString HintText() const;

  // The box in the client area's coordinates.
  virtual QRect BoundsRect() const = 0;
  // Whether the control itself is set visible (the window may still be hidden).
  virtual bool IsShown() const = 0;
  // The name assistive technology announces: the hint, else the caption, else the designer name.
  virtual QString AccessibleName() const;
  // What assistive technology is told the control is.
  virtual QAccessible::Role AccessibleRole() const { return QAccessible::Graphic; }

 protected:
  virtual void HintChanged() {}

 private:
  // The part of the hint before its first "|", whether or not the control shows hints.
  QString ShortHint() const;

  std::string name_;
  QString hint_;
  bool show_hint_ = false;
};

}  // namespace jtx
