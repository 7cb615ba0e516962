/*
 * Runs the hint as a small state machine: a move onto a new control starts the wait before
 * showing, its end puts up the box and starts the wait before hiding. One clock serves both waits,
 * and wait_ tells which one is running. The target is looked up again before the box appears, so a
 * control that the pointer has left gets no hint.
 */
#include "shell/hint_display.h"

namespace jtx {

HintDisplay::HintDisplay(HintWorld& world, HintClock& clock, HintView& view)
    : world_(world), clock_(clock), view_(view) {}

void HintDisplay::SetShowHint(bool on) {
  show_hint_ = on;
  if (!on) Cancel();
}

void HintDisplay::MouseMoved(QPoint global_pos) {
  const std::optional<HintTarget> target = world_.TargetAt(global_pos);
  if (!target) {
    Cancel();
    return;
  }
  // The rectangle is that of the hint shown last, which may belong to another control.
  if (target->control == control_ && cursor_rect_.contains(global_pos)) return;
  // With a short pause of 0 ms StartWait activates at once, so the box goes straight from one
  // control to the next.
  if (active_) {
    control_ = target->control;
    StartWait(Wait::kShow, short_pause_ms_);
  } else {
    Cancel();
    control_ = target->control;
    StartWait(Wait::kShow, pause_ms_);
  }
}

void HintDisplay::Cancel() {
  StopWait();
  if (showing_) {
    showing_ = false;
    view_.HideHint();
  }
  control_ = nullptr;
  active_ = false;
}

void HintDisplay::WaitElapsed() {
  const Wait ended = wait_;
  // Cleared before Activate, which may start the hide wait and set wait_ again.
  wait_ = Wait::kNone;
  if (ended == Wait::kShow) {
    Activate();
  } else if (ended == Wait::kHide && showing_) {
    // The control and the active flag stay: the next control's hint follows at once.
    showing_ = false;
    view_.HideHint();
  }
}

void HintDisplay::StartWait(Wait wait, int ms) {
  if (wait == Wait::kShow && ms <= 0) {
    StopWait();
    Activate();
    return;
  }
  wait_ = wait;
  clock_.StartWait(ms);
}

void HintDisplay::StopWait() {
  if (wait_ == Wait::kNone) return;
  wait_ = Wait::kNone;
  clock_.StopWait();
}

void HintDisplay::Activate() {
  active_ = false;
  if (show_hint_ && control_ != nullptr && world_.ProgramActive()) {
    const QPoint pos = world_.CursorPos();
    const std::optional<HintTarget> target = world_.TargetAt(pos);
    if (target && target->control == control_ && !target->text.isEmpty()) {
      view_.ShowHint(target->text, pos);
      showing_ = true;
      active_ = true;
      cursor_rect_ = target->global_bounds;
      StartWait(Wait::kHide, hide_pause_ms_);
      return;
    }
  }
  Cancel();
}

}  // namespace jtx
