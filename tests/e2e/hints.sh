#!/usr/bin/env bash
# Hints: resting the pointer on Gauge2 shows its hint after a pause and hides it after about
# 2.5 s; the next hinted control's hint follows at once; controls without a hint show none; a key
# press cancels a hint.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init hints "$1"
e2e_start_x
e2e_start_app A

centre() {  # control -> screen x y of its centre
  local l t w h name="BOX_$1"
  read -r l t w h <<<"${!name}"
  echo "$((A_X + l + w / 2)) $((A_Y + t + h / 2))"
}
hint_shows() { E2E_HINT=$(e2e_hint_window "$A_PID"); }
hint_gone() { ! e2e_hint_window "$A_PID" >/dev/null; }
no_hint_for() {  # ms: no hint shows during them
  local deadline=$(($(e2e_now_ms) + $1))
  while (($(e2e_now_ms) < deadline)); do
    hint_shows && return 1
    sleep 0.1
  done
}
hint_image() {  # window file: its pixels, for comparing two hints
  import -window "$1" "$2" 2>/dev/null
}

# --- Gauge2: shows after resting, hides after about 2.5 s ---
read -r px py <<<"$(centre Gauge2)"
e2e_move "$px" "$py"
# The program counts its pause from when it sees the pointer arrive, later than the move here:
# right after the move no hint can be up yet, however slow the machine.
e2e_expect "the hint waits for the pointer to rest" no_hint_for 300
e2e_check "resting on Gauge2 shows a hint" e2e_wait_for 5 hint_shows
shown_at=$(e2e_now_ms)
hint=$E2E_HINT
read -r hx hy <<<"$(xwininfo -id "$hint" | awk '/Absolute upper-left/ {printf "%s ", $NF}')"
read -r hw hh <<<"$(e2e_size "$hint")"
e2e_log "hint $hint at $hx,$hy, ${hw}x${hh}; pointer at $px,$py"
e2e_expect "the hint's left edge is at the pointer" [ "$hx" -eq "$px" ]
e2e_expect "the hint hangs below the pointer" [ "$hy" -gt "$py" -a "$hy" -le $((py + 40)) ]
hint_image "$hint" "$E2E_TMP/shots/hint-gauge2.png"
pale=$(e2e_count_rgb "$E2E_TMP/shots/hint-gauge2.png" 0 0 "$hw" "$hh" 'r > 220 && g > 220 && b > 150')
ink=$(e2e_count_rgb "$E2E_TMP/shots/hint-gauge2.png" 0 0 "$hw" "$hh" 'r < 90 && g < 90 && b < 90')
e2e_expect "the hint is a pale box ($pale of $((hw * hh)) pixels)" [ "$pale" -ge $((hw * hh / 2)) ]
e2e_expect "with text on it ($ink dark pixels)" [ "$ink" -ge 40 ]
e2e_expect "the hint is one line wide enough for its text" [ "$hw" -ge 100 -a "$hh" -le 30 ]
e2e_check "the hint goes by itself" e2e_wait_for 10 hint_gone
shown_for=$(($(e2e_now_ms) - shown_at))
e2e_expect "it showed for about 2.5 s (${shown_for} ms, allowing 1-6 s)" \
  [ "$shown_for" -ge 1000 -a "$shown_for" -le 6000 ]

e2e_move $((px + 1)) "$py"
e2e_expect "moving within Gauge2 afterwards does not bring its hint back" no_hint_for 2000

# --- the next hinted control: at once, the same text for the same hint ---
read -r px py <<<"$(centre Gauge3)"
e2e_move "$px" "$py"
e2e_check "moving on to Gauge3 shows its hint" e2e_wait_for 3 hint_shows
hint_image "$E2E_HINT" "$E2E_TMP/shots/hint-gauge3.png"
same_text() {
  [[ $(e2e_size "$E2E_HINT") == "$hw $hh" ]] &&
    cmp -s <(e2e_pixels "$E2E_TMP/shots/hint-gauge2.png" 0 0 "$hw" "$hh") \
      <(e2e_pixels "$E2E_TMP/shots/hint-gauge3.png" 0 0 "$hw" "$hh")
}
e2e_expect "Gauge3's hint looks exactly like Gauge2's (the same text)" same_text
e2e_wait_for 10 hint_gone || e2e_fail "Gauge3's hint did not go"

read -r px py <<<"$(centre Image5)"
e2e_move "$px" "$py"
e2e_check "moving on to pump 1 shows its hint" e2e_wait_for 3 hint_shows
read -r pw _ <<<"$(e2e_size "$E2E_HINT")"
e2e_expect "pump 1's hint is another, longer text (${pw} px wide against ${hw})" [ "$pw" -gt "$hw" ]

# --- no hint where the topmost control has none: a pump gauge, a label ---
no_hint_over() {  # screen x y
  e2e_move "$1" "$2"
  e2e_wait_for 3 hint_gone && no_hint_for 2000
}
read -r px py <<<"$(centre Gauge4)"
e2e_expect "no hint over Gauge4" no_hint_over "$px" "$py"
e2e_expect "no hint over the label SNÍMAČ" no_hint_over $((A_X + 292)) $((A_Y + 262))

# --- a key press cancels a shown hint ---
cancelled_by_key() {
  read -r px py <<<"$(centre Gauge2)"
  e2e_move $((A_X + 900)) $((A_Y + 700))  # bare client area: cancels
  sleep 0.3
  e2e_move "$px" "$py"
  e2e_wait_for 5 hint_shows || return 1
  e2e_key shift
  e2e_wait_for 3 hint_gone || return 1
  # Cancelled, not merely hidden: a move within the control waits for a new hint.
  e2e_move $((px + 1)) "$py"
  e2e_wait_for 3 hint_shows
}
e2e_expect "a key press cancels the hint, and resting again shows it anew" cancelled_by_key

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
