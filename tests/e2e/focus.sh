#!/usr/bin/env bash
# Keyboard focus and typing: the first focus is in MaskEdit1 with its text selected, typing
# replaces it, Tab and Shift+Tab cycle the four visible edits, and a typed target drives the
# valve of its branch.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init focus "$1"
e2e_start_x
e2e_start_app A
out="$E2E_TMP/text"

# --- first focus ---
e2e_wait_focus A MaskEdit1 || e2e_fail "the first focus is not in MaskEdit1 (seen: $E2E_FOCUS_SEEN)"
e2e_pass "the first focus is in MaskEdit1"
e2e_expect "MaskEdit1 shows its text selected" [ "$(e2e_selection "$E2E_SHOT_FILE" "$A_X" "$A_Y" MaskEdit1)" -ge 40 ]
for e in MaskEdit2 MaskEdit3 Edit4; do
  e2e_expect "$e shows no selection" [ "$(e2e_selection "$E2E_SHOT_FILE" "$A_X" "$A_Y" "$e")" -eq 0 ]
done

e2e_type 22
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "typing 22 into the first focus replaces the selected 20 (it reads '$(cat "$out")')" \
  [ "$(cat "$out")" = 22 ]

# --- a typed target drives its own branch's valve ---
# A target far below any temperature keeps the valve of branch 1 shut while the other branches,
# left at 20, open as their radiators cool. Set at once, so that the valve has little to close.
# The sign goes in last: a run between the keys of "-99" would read "-" and report it.
e2e_key ctrl+a
e2e_type 99
e2e_key Home
e2e_type -
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_check "MaskEdit1 reads -99" [ "$(cat "$out")" = -99 ]

# --- Tab and Shift+Tab ---
for want in MaskEdit2 MaskEdit3 Edit4 MaskEdit1; do
  e2e_key Tab
  if e2e_wait_focus A "$want"; then
    e2e_pass "Tab moves the focus to $want"
    if [[ $want == MaskEdit* ]]; then
      e2e_expect "entering $want by Tab selects its text" \
        [ "$(e2e_selection "$E2E_SHOT_FILE" "$A_X" "$A_Y" "$want")" -ge 40 ]
    fi
  else
    e2e_soft_fail "Tab moves the focus to $want (seen: $E2E_FOCUS_SEEN)"
  fi
done
for want in Edit4 MaskEdit3 MaskEdit2 MaskEdit1; do
  e2e_key shift+Tab
  if e2e_wait_focus A "$want"; then
    e2e_pass "Shift+Tab moves the focus to $want"
  else
    e2e_soft_fail "Shift+Tab moves the focus to $want (seen: $E2E_FOCUS_SEEN)"
  fi
done
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "moving the focus around left MaskEdit1's text alone" [ "$(cat "$out")" = -99 ]


shut_and_still() {  # the gauge shows no bar and has not changed for 4 s
  local s1 s2 f1 f2 g
  s1=$(e2e_shot shut)
  g=$(e2e_gauge "$s1" "$A_X" "$A_Y" Gauge1)
  [[ $g == 0 ]] || return 1
  f1=$(e2e_fingerprint "$s1" "$A_X" "$A_Y" Gauge1)
  sleep 4
  s2=$(e2e_shot shut)
  f2=$(e2e_fingerprint "$s2" "$A_X" "$A_Y" Gauge1)
  [[ $f1 == "$f2" ]]
}
e2e_check "with target -99 the valve of branch 1 closes and stays shut" e2e_wait_for 120 shut_and_still
others_open() {
  local g2 g3
  g2=$(e2e_gauge "$(e2e_shot others)" "$A_X" "$A_Y" Gauge2)
  g3=$(e2e_gauge "$(e2e_shot others)" "$A_X" "$A_Y" Gauge3)
  [[ $g2 != bad* && $g3 != bad* ]] && ((g2 > 0 && g3 > 0))
}
e2e_expect "meanwhile the valves of branches 2 and 3 have opened" e2e_wait_for 30 others_open

e2e_key ctrl+a
e2e_type 22
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_check "MaskEdit1 reads 22" [ "$(cat "$out")" = 22 ]
bar_rows_at_least() {  # gauge rows
  local g
  g=$(e2e_gauge "$(e2e_shot opening)" "$A_X" "$A_Y" "$1")
  [[ $g != bad* ]] && ((g >= $2))
}
e2e_expect "with target 22 the valve of branch 1 opens within seconds" e2e_wait_for 10 bar_rows_at_least Gauge1 1
e2e_expect "and goes on opening" e2e_wait_for 20 bar_rows_at_least Gauge1 4

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
