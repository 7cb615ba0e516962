#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

#include "shell/hint_source.h"

namespace jtx {

// One wait at a time for the hint display; its end is reported through HintDisplay::WaitElapsed.
class HintClock {
 public:
  virtual ~HintClock() = default;
  virtual void StartWait(int ms) = 0;  // replaces a wait in progress
  virtual void StopWait() = 0;
};

// The box on the screen.
class HintView {
 public:
  virtual ~HintView() = default;
  virtual void ShowHint(const QString& text, QPoint cursor_pos) = 0;
  virtual void HideHint() = 0;
};

// What the display asks of the program around it.
class HintWorld {
 public:
  virtual ~HintWorld() = default;
  // The control that takes part under the point; nothing over a window of ours without one.
  virtual std::optional<HintTarget> TargetAt(QPoint global_pos) const = 0;
  virtual QPoint CursorPos() const = 0;
  // Whether one of the program's windows is the active window.
  virtual bool ProgramActive() const = 0;
};

// The application's hint display: the hint control, the active flag and the cursor rectangle,
// driven by mouse moves, cancelling events and the end of its waits.
class HintDisplay {
 public:
  HintDisplay(HintWorld& world, HintClock& clock, HintView& view);

  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool on);  // off also cancels
  int HintPause() const { return pause_ms_; }
  void SetHintPause(int ms) { pause_ms_ = ms; }
  int HintShortPause() const { return short_pause_ms_; }
  void SetHintShortPause(int ms) { short_pause_ms_ = ms; }
  int HintHidePause() const { return hide_pause_ms_; }
  void SetHintHidePause(int ms) { hide_pause_ms_ = ms; }

  // The pointer moved to `global_pos` over a window of the program.
  void MouseMoved(QPoint global_pos);
  // Box hidden, wait stopped, no hint control, active flag cleared.
  void Cancel();
  void WaitElapsed();

  const void* HintControl() const { return control_; }
  bool Active() const { return active_; }
  QRect CursorRect() const { return cursor_rect_; }
  bool Showing() const { return showing_; }

 private:
  enum class Wait { kNone, kShow, kHide };

  void StartWait(Wait wait, int ms);
  void StopWait();
  void Activate();  // the wait before showing has ended

  HintWorld& world_;
  HintClock& clock_;
  HintView& view_;
  bool show_hint_ = true;
  int pause_ms_ = 500;
  int short_pause_ms_ = 0;
  int hide_pause_ms_ = 2500;

  const void* control_ = nullptr;
  bool active_ = false;
  QRect cursor_rect_;
  bool showing_ = false;
  Wait wait_ = Wait::kNone;
};

}  // namespace jtx
