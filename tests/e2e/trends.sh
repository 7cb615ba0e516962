#!/usr/bin/env bash
# The trend windows: a right click on Gauge1 opens "Průběh – větev 1", F2 in MaskEdit2 opens
# branch 2, a right click on a pump picture the pumps; they show the history from the program's
# start and update without taking the focus from the main window; "Uložit CSV…" writes rows that
# jtx-topeni-plot draws; Esc closes one; a report stays modal over them; closing the main window
# ends the program with them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init trends "$1"
plot=$2
e2e_start_x
e2e_start_app A

readonly T_BRANCH1="Průběh – větev 1" T_BRANCH2="Průběh – větev 2" T_PUMPS="Průběh – čerpadla"

# The window of PID with that title, if it has one.
window_titled() {
  local id
  for id in $(e2e_client_windows "$1"); do
    [[ $(e2e_title "$id") == "$2" ]] && { echo "$id"; return 0; }
  done
  return 1
}
# Waits up to 10 s for it; sets TREND to it.
wait_window() {
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    TREND=$(window_titled "$1" "$2") && return 0
    sleep 0.1
  done
  return 1
}
# "x y w h" of a window's client area on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print x, y, w, h}'
}
right_click() {  # client x y of program A
  e2e_own_display
  xdotool mousemove "$((A_X + $1))" "$((A_Y + $2))" click 3
}
# Pixels of the temperature's steam red (or near it, where the line is smoothed) in a window.
red_pixels() {
  local x y w h
  read -r x y w h <<<"$(geometry "$2")"
  e2e_count_rgb "$1" "$x" "$y" "$w" "$h" 'r > 180 && g < 110 && b < 110 && r - g > 100'
}
chart_fingerprint() {
  local x y w h
  read -r x y w h <<<"$(geometry "$2")"
  e2e_pixels "$1" "$x" "$((y + 40))" "$w" "$((h - 40))" | md5sum | cut -c1-16
}

sleep 3  # some history to show

# --- opening them ---
right_click 300 180
e2e_check "a right click on Gauge1 opens \"$T_BRANCH1\"" wait_window "$A_PID" "$T_BRANCH1"
T1=$TREND
e2e_expect "the new trend window is active" e2e_wait_for 5 e2e_is_active "$T1"
shot=$(e2e_shot branch1)
e2e_expect "it draws the temperature ($(red_pixels "$shot" "$T1") red pixels)" \
  [ "$(red_pixels "$shot" "$T1")" -ge 40 ]

# Back to the main window: the trend goes on updating, and the focus stays where it is.
# Past the text, where the caret that shows the focus stands clear of the digits.
e2e_click $((A_X + 498)) $((A_Y + 250))
e2e_check "a click gives the main window the focus again" e2e_wait_for 5 e2e_is_active "$A_WIN"
e2e_wait_focus A MaskEdit2 || e2e_fail "the click did not reach MaskEdit2 (seen: $E2E_FOCUS_SEEN)"
before=$(chart_fingerprint "$(e2e_shot before-update)" "$T1")
kept_focus=1
for ((i = 0; i < 8; i++)); do
  sleep 0.5
  e2e_is_active "$A_WIN" || kept_focus=0
done
after=$(chart_fingerprint "$(e2e_shot after-update)" "$T1")
e2e_expect "the trend window updates (the chart changed within 4 s)" [ "$before" != "$after" ]
e2e_expect "its updates leave the main window active" [ "$kept_focus" -eq 1 ]

e2e_key F2
e2e_check "F2 in MaskEdit2 opens \"$T_BRANCH2\"" wait_window "$A_PID" "$T_BRANCH2"
T2=$TREND
right_click 100 196
e2e_check "a right click on a pump picture opens \"$T_PUMPS\"" wait_window "$A_PID" "$T_PUMPS"
T3=$TREND
e2e_expect "three trend windows are open at once" \
  [ "$(e2e_client_windows "$A_PID" | wc -l)" -eq 4 ]
e2e_expect "the trend windows leave the operator screen in sight" \
  [ "$(e2e_gauges "$(e2e_shot all-open)" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge3 Gauge4 | grep -c bad)" -eq 0 ]

# --- "Uložit CSV…": the rows since the start, which jtx-topeni-plot draws ---
e2e_own_display
wmctrl -i -a "$T1"
e2e_check "the first trend window can be brought back" e2e_wait_for 5 e2e_is_active "$T1"
e2e_key alt+c
e2e_check "Alt+C asks where to save the CSV" wait_window "$A_PID" "Uložit CSV"
dialog=$TREND
e2e_wait_for 5 e2e_is_active "$dialog" || e2e_fail "the file dialog did not take the focus"
csv="$E2E_TMP/export.csv"
e2e_key ctrl+a
e2e_type "$csv"
e2e_key Return
e2e_check "the CSV is written" e2e_wait_for 10 test -s "$csv"
header="t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,readout3,"
header+="interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,flow,report,"
header+="target1,target2,target3"
e2e_expect "its header is the simulator's with the target columns" \
  [ "$(head -n 1 "$csv")" = "$header" ]
e2e_expect "it starts at the program's start" [ "$(sed -n 2p "$csv" | cut -d, -f1,2)" = "0,sample" ]
steps() { awk -F, 'NR > 2 && $1 != prev + 1000 {bad = 1} NR > 1 {prev = $1} END {exit bad}' "$csv"; }
e2e_expect "it has a row every second ($(($(wc -l <"$csv") - 1)) rows)" steps
e2e_expect "its targets are the edits' ('$(sed -n 2p "$csv" | cut -d, -f23-)')" \
  [ "$(sed -n 2p "$csv" | cut -d, -f23-)" = "20,20,20" ]
"$plot" -o "$E2E_TMP/export.png" "$csv" 2>"$E2E_TMP/evidence/plot.err"
e2e_expect "jtx-topeni-plot draws it" [ -s "$E2E_TMP/export.png" ]

# --- Esc closes one ---
e2e_check "the trend window is active after the dialog" e2e_wait_for 5 e2e_is_active "$T1"
e2e_key Escape
e2e_expect "Esc closes it" e2e_wait_for 5 e2e_window_gone "$T1"
e2e_expect "the others stay" [ -n "$(window_titled "$A_PID" "$T_BRANCH2")" ]

# --- a report is modal over them ---
e2e_click $((A_X + 372)) $((A_Y + 250))
e2e_wait_for 5 e2e_is_active "$A_WIN" || e2e_fail "the main window did not become active"
e2e_key ctrl+a
e2e_type abc
e2e_check "an unusable target is reported" e2e_wait_report "$A_PID"
report=$E2E_REPORT
modal() { xprop -id "$report" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; }
e2e_expect "the report is modal" modal
# The window manager's stacking, bottom to top: the report above every trend window.
above_trends() {
  local stack
  stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, / /g')
  local w pos=0 report_pos=-1 highest=-1
  for w in $stack; do
    (( w == report )) && report_pos=$pos
    (( w == T2 || w == T3 )) && highest=$pos
    pos=$((pos + 1))
  done
  ((report_pos > highest))
}
e2e_expect "the report lies above the trend windows" above_trends
read -r tx ty tw th <<<"$(geometry "$T2")"
e2e_click $((tx + tw / 2)) $((ty + th / 2))
e2e_key Escape
sleep 1
e2e_expect "a trend window takes no input while the report is open" \
  [ -n "$(window_titled "$A_PID" "$T_BRANCH2")" ]
e2e_check "the target can be fixed" e2e_fix_target A 20

# --- closing the main window ends the program, and its trend windows with it ---
e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closing the main window with trends open exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_expect "no window of the program is left" [ -z "$(e2e_client_windows "$A_PID")" ]
e2e_finish
