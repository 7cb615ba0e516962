#!/usr/bin/env bash
# Start and end: two copies side by side, each with its own plant and its own reports; SIGTERM
# ends a copy with exit code 0 even while a report is open; closing through the window manager
# ends the other with 0 and asks nothing; a plain SIGTERM also gives 0.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init lifecycle "$1"
# Room for two restored windows next to each other.
E2E_SCREEN=1600x1200x24
e2e_start_x
e2e_start_app D
e2e_start_app E
out="$E2E_TMP/text"

e2e_expect "the two copies have a window each" [ "$D_WIN" != "$E_WIN" ]

not_maximized() { ! xprop -id "$1" _NET_WM_STATE | grep -q MAXIMIZED; }
place() {  # var x: restore the window and put its frame at x, 0
  local win="${1}_WIN"
  e2e_own_display
  wmctrl -i -r "${!win}" -b remove,maximized_vert,maximized_horz
  e2e_wait_for 10 not_maximized "${!win}" || return 1
  sleep 0.5
  wmctrl -i -r "${!win}" -e "0,$2,0,-1,-1"
  local deadline=$(($(e2e_now_ms) + 10000)) x="${1}_X"
  while (($(e2e_now_ms) < deadline)); do
    e2e_origin "$1"
    ((${!x} >= $2 && ${!x} <= $2 + 10)) && return 0
    sleep 0.2
  done
  return 1
}
e2e_check "the first copy's window goes to the left half" place D 0
e2e_check "the second copy's window goes to the right half" place E 800
e2e_log "client areas at $D_X,$D_Y and $E_X,$E_Y"
shot=$(e2e_shot side-by-side)
g=$(e2e_gauges "$shot" "$D_X" "$D_Y" Gauge1 Gauge2 Gauge3)
h=$(e2e_gauges "$shot" "$E_X" "$E_Y" Gauge1 Gauge2 Gauge3)
no_bad() { [[ $1 != *bad* ]]; }
e2e_check "both windows show their gauges ($g | $h)" no_bad "$g $h"

# --- an unusable target in the first copy concerns the first copy only ---
e2e_own_display
wmctrl -i -a "$D_WIN"
e2e_wait_for 5 e2e_is_active "$D_WIN" || e2e_fail "the first copy's window did not become active"
e2e_click $((D_X + 372)) $((D_Y + 250))
e2e_key ctrl+a
e2e_type abc
e2e_check "the first copy reports the unusable target" e2e_wait_report "$D_PID"
report=$E2E_REPORT
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$2")\$"; }
e2e_expect "the report belongs to the first copy's window" transient_for "$report" "$D_WIN"
e2e_expect "the second copy shows no report" [ -z "$(e2e_reports "$E_PID")" ]
# Out of the way of the gauges, below both windows.
e2e_own_display
wmctrl -i -r "$report" -e 0,100,800,-1,-1
report_below() { (($(xwininfo -id "$report" | awk '/Absolute upper-left Y/ {print $NF}') >= 700)); }
e2e_wait_for 10 report_below || e2e_fail "the report could not be moved aside"

frozen=$(e2e_fingerprint "$(e2e_shot report-open)" "$D_X" "$D_Y" Gauge1)
live=$(e2e_fingerprint "$(e2e_shot report-open)" "$E_X" "$E_Y" Gauge1)
e2e_own_display
wmctrl -i -a "$E_WIN"
e2e_wait_for 5 e2e_is_active "$E_WIN" || e2e_fail "the second copy's window did not become active"
e2e_read_focused_edit "$out" || e2e_fail "the text of the second copy's MaskEdit1 could not be copied"
e2e_expect "the second copy's MaskEdit1 still reads 20 ('$(cat "$out")')" [ "$(cat "$out")" = 20 ]
moved() { [[ $(e2e_fingerprint "$(e2e_shot moving)" "$E_X" "$E_Y" Gauge1) != "$live" ]]; }
e2e_expect "the second copy's valve 1 goes on moving" e2e_wait_for 20 moved
e2e_expect "the first copy's valve 1 stands still under its report" \
  [ "$(e2e_fingerprint "$(e2e_shot frozen)" "$D_X" "$D_Y" Gauge1)" = "$frozen" ]
e2e_expect "the first copy still has exactly one report open" [ "$(e2e_report_count "$D_PID")" -eq 1 ]

# --- SIGTERM with a report open ---
kill -TERM "$D_PID"
e2e_exit_code "$D_PID" 30
e2e_expect "SIGTERM ends the first copy with 0 while its report is open (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_expect "no window of the first copy is left" [ -z "$(e2e_client_windows "$D_PID")" ]
live=$(e2e_fingerprint "$(e2e_shot after-first)" "$E_X" "$E_Y" Gauge2)
moved2() { [[ $(e2e_fingerprint "$(e2e_shot moving)" "$E_X" "$E_Y" Gauge2) != "$live" ]]; }
e2e_expect "the second copy runs on" e2e_wait_for 20 moved2

# --- closing through the window manager asks nothing ---
e2e_own_display
wmctrl -i -c "$E_WIN"
asked=0
for ((i = 0; i < 20; i++)); do
  kill -0 "$E_PID" 2>/dev/null || break
  [[ $(awk '{print $3}' "/proc/$E_PID/stat" 2>/dev/null) == Z ]] && break
  for w in $(e2e_client_windows "$E_PID"); do [[ $w != "$E_WIN" ]] && asked=1; done
  sleep 0.1
done
e2e_exit_code "$E_PID" 30
e2e_expect "closed by the window manager, the second copy exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_expect "closing opened no other window" [ "$asked" -eq 0 ]

# --- a plain SIGTERM ---
e2e_start_app F
kill -TERM "$F_PID"
e2e_exit_code "$F_PID" 30
e2e_expect "SIGTERM ends a copy with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
