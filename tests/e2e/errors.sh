#!/usr/bin/env bash
# The error report of an unusable target: its caption, icon and text; the plant goes on under it
# while the main window takes no input; one report per branch at a time; OK closes it; the same
# failure then stays quiet for a few seconds, so that a text retyped after a pause gets in and
# ends the reports.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init errors "$1"
e2e_start_x
e2e_start_app A
out="$E2E_TMP/text"

# Branch 2 with a target it cannot reach keeps its valve moving on every run: a live probe.
e2e_key Tab
e2e_type 99
e2e_key shift+Tab
e2e_wait_focus A MaskEdit1 || e2e_fail "Shift+Tab did not return to MaskEdit1 (seen: $E2E_FOCUS_SEEN)"

# Pasted, not typed: a run between two keys would report "a" alone.
printf abc >"$E2E_TMP/abc"
e2e_clipboard_set "$E2E_TMP/abc"
e2e_key ctrl+v
e2e_check "an error report opens" e2e_wait_report "$A_PID"
report=$E2E_REPORT
e2e_expect "its caption is \"$E2E_REPORT_CAPTION\"" [ "$(e2e_title "$report")" = "$E2E_REPORT_CAPTION" ]
transient() { xprop -id "$report" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$A_WIN")\$"; }
e2e_expect "it belongs to the main window" transient
modal() { xprop -id "$report" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; }
e2e_expect "it is modal" modal
e2e_expect "it is the active window" e2e_wait_for 5 e2e_is_active "$report"
shot=$(e2e_shot report)
read -r rx ry <<<"$(xwininfo -id "$report" | awk '/Absolute upper-left/ {printf "%s ", $NF}')"
read -r _ rh <<<"$(e2e_size "$report")"
# The stop icon: a red disc left of the message.
red=$(e2e_count_rgb "$shot" "$rx" "$ry" 60 "$((rh < 60 ? rh : 60))" 'r > 180 && g < 90 && b < 90')
e2e_expect "it shows the stop icon ($red red pixels)" [ "$red" -ge 100 ]
if e2e_report_text "$report" "$out"; then
  e2e_expect "its text is the conversion message with abc and a full stop ('$(cat "$out")')" \
    [ "$(cat "$out")" = "'abc' is not a valid floating point value." ]
else
  e2e_soft_fail "the report's text could be selected and copied"
fi

# --- while the report is open ---
gauges_then=$(e2e_fingerprint "$shot" "$A_X" "$A_Y" Gauge1)
probe_then=$(e2e_fingerprint "$shot" "$A_X" "$A_Y" Gauge2)
# Clicks and keys meant for the main window: a click into MaskEdit3 and a typed 7.
e2e_click $((A_X + 612)) $((A_Y + 250))
e2e_type 7
piled=0
probe_moved=0
valve_moved=0
for ((i = 0; i < 12; i++)); do
  sleep 0.5
  n=$(e2e_report_count "$A_PID")
  ((n > 1)) && piled=$n
  s=$(e2e_shot open)
  [[ $(e2e_fingerprint "$s" "$A_X" "$A_Y" Gauge2) != "$probe_then" ]] && probe_moved=1
  [[ $(e2e_fingerprint "$s" "$A_X" "$A_Y" Gauge1) != "$gauges_then" ]] && valve_moved=1
done
e2e_expect "no second report for branch 1 piles up over several of its runs" [ "$piled" -eq 0 ]
e2e_expect "the report stays open until closed" [ "$(e2e_report_count "$A_PID")" -eq 1 ]
e2e_expect "the valve of branch 2 goes on moving under the report" [ "$probe_moved" -eq 1 ]
e2e_expect "the valve of branch 1 stands still while its target is unusable" [ "$valve_moved" -eq 0 ]

# --- OK closes it; the same failure then waits a few seconds, so that the user can retype ---
e2e_check "OK closes the report" e2e_close_report "$A_PID" "$report"
e2e_expect "for 2 s after the close the same failure opens no report" e2e_no_report_for "$A_PID" 2
e2e_expect "the text is still unusable: a later run reports again" e2e_wait_report "$A_PID"

# --- closed again, the user takes a moment and then types a number: it gets in ---
e2e_check "OK closes the report again" e2e_close_report "$A_PID" "$E2E_REPORT"
e2e_expect "for 2 s after the close no report opens" e2e_no_report_for "$A_PID" 2
e2e_key ctrl+a
e2e_type 40
e2e_expect "retyped after the pause, no further report follows" e2e_no_report_for "$A_PID" 8
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "MaskEdit1 reads 40 ('$(cat "$out")')" [ "$(cat "$out")" = 40 ]
valve_then=$(e2e_fingerprint "$(e2e_shot fixed)" "$A_X" "$A_Y" Gauge1)
valve_moves() { [[ $(e2e_fingerprint "$(e2e_shot moving)" "$A_X" "$A_Y" Gauge1) != "$valve_then" ]]; }
e2e_expect "the valve of branch 1 moves again" e2e_wait_for 10 valve_moves

e2e_key Tab Tab
e2e_wait_focus A MaskEdit3 || e2e_fail "Tab Tab did not reach MaskEdit3 (seen: $E2E_FOCUS_SEEN)"
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit3 could not be copied"
e2e_expect "the click and the key sent while the report was open did not reach MaskEdit3 ('$(cat "$out")')" \
  [ "$(cat "$out")" = 20 ]

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
