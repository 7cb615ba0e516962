#!/usr/bin/env bash
# The trend windows: a right click on Gauge1 opens "Průběh – větev 1", F2 in MaskEdit2 opens
# branch 2 and what is typed next goes on into the edit, a right click on a pump picture the pumps;
# none takes the focus, and they stand side by side clear of the operator screen; they show the
# history from the program's start and update; the cursor reads a value that the saved CSV holds
# too; a click on a legend entry hides its series; "Uložit CSV…" writes what the window shows for a
# Czech spreadsheet or for scripts, which Python's csv module and pandas read back, or the rows that
# jtx-topeni-plot draws; Esc closes one, and opened again it comes back where it was; a report stays
# modal over them; closing the main window ends the program with them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init trends "$1"
plot=$2
e2e_start_x
e2e_start_app A

readonly T_BRANCH1="Průběh – větev 1" T_BRANCH2="Průběh – větev 2" T_PUMPS="Průběh – čerpadla"

# The window of PID with that title, if it has one.
# Waits up to 10 s for it; sets TREND to it.
wait_window() {
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    TREND=$(e2e_window_titled "$1" "$2") && return 0
    sleep 0.1
  done
  return 1
}
right_click() {  # client x y of program A
  e2e_own_display
  xdotool mousemove "$((A_X + $1))" "$((A_Y + $2))" click 3
}
# Pixels of the temperature's steam red (or near it, where the line is smoothed) in a window.
red_pixels() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_count_rgb "$1" "$x" "$y" "$w" "$h" 'r > 180 && g < 110 && b < 110 && r - g > 100'
}
chart_fingerprint() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_pixels "$1" "$x" "$((y + 40))" "$w" "$((h - 40))" | md5sum | cut -c1-16
}

# The rightmost pixel of the temperature's line above its legend entry, "x y" on the screen: the
# newest value.
newest_temperature() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_pixels "$1" "$x" "$y" "$w" "$h" |
    awk -v X="$x" -v Y="$y" -v below="$3" '
      function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(s, 2, 1)) }
      { r = hex(substr($3, 2, 2)); g = hex(substr($3, 4, 2)); b = hex(substr($3, 6, 2)) }
      r > 180 && g < 110 && b < 110 && r - g > 100 && Y + $2 < below - 10 && $1 >= right { right = $1; at = $2 }
      END { if (right) printf "%d %d\n", X + right, Y + at }'
}

sleep 3  # some history to show

# Client rectangles of two windows overlap.
overlap() {
  local ax ay aw ah bx by bw bh
  read -r ax ay aw ah <<<"$(e2e_geometry "$1")"
  read -r bx by bw bh <<<"$(e2e_geometry "$2")"
  ((ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah))
}
# The lowest pixel of the temperature's colour in a window, "x y" on the screen: the legend's
# marker, below the plot.
legend_temperature() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_pixels "$1" "$x" "$y" "$w" "$h" |
    awk -v X="$x" -v Y="$y" '
      function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(s, 2, 1)) }
      { r = hex(substr($3, 2, 2)); g = hex(substr($3, 4, 2)); b = hex(substr($3, 6, 2)) }
      r > 180 && g < 110 && b < 110 && r - g > 100 { if ($2 > low) { low = $2; n = 0; sum = 0 } if ($2 == low) { n++; sum += $1 } }
      END { if (n) printf "%d %d\n", X + sum / n, Y + low }'
}

# The rightmost pixel of the temperature's line above its legend entry, "x y" on the screen: the
# newest value.
newest_temperature() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_pixels "$1" "$x" "$y" "$w" "$h" |
    awk -v X="$x" -v Y="$y" -v below="$3" '
      function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(s, 2, 1)) }
      { r = hex(substr($3, 2, 2)); g = hex(substr($3, 4, 2)); b = hex(substr($3, 6, 2)) }
      r > 180 && g < 110 && b < 110 && r - g > 100 && Y + $2 < below - 10 && $1 >= right { right = $1; at = $2 }
      END { if (right) printf "%d %d\n", X + right, Y + at }'
}

sleep 3  # some history to show

# --- opening them: none takes the focus ---
right_click 300 180
e2e_check "a right click on Gauge1 opens \"$T_BRANCH1\"" wait_window "$A_PID" "$T_BRANCH1"
T1=$TREND
sleep 1
e2e_expect "the main window stays active" e2e_is_active "$A_WIN"
shot=$(e2e_shot branch1)
e2e_expect "it draws the temperature ($(red_pixels "$shot" "$T1") red pixels)" \
  [ "$(red_pixels "$shot" "$T1")" -ge 40 ]

# Into MaskEdit2, past the text, where the caret that shows the focus stands clear of the digits:
# the trend goes on updating, and the focus stays where it is.
e2e_click $((A_X + 498)) $((A_Y + 250))
e2e_check "a click gives the main window the focus" e2e_wait_for 5 e2e_is_active "$A_WIN"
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

# F2 and the digits after it: the trend opens, the digits go on into the edit.
e2e_key ctrl+a F2
e2e_check "F2 in MaskEdit2 opens \"$T_BRANCH2\"" wait_window "$A_PID" "$T_BRANCH2"
T2=$TREND
e2e_type 23
e2e_expect "after F2 the main window is still active" e2e_is_active "$A_WIN"
e2e_read_focused_edit "$E2E_TMP/typed" || e2e_fail "the text of MaskEdit2 could not be copied"
e2e_expect "what is typed after F2 goes into MaskEdit2 ('$(cat "$E2E_TMP/typed")')" \
  [ "$(cat "$E2E_TMP/typed")" = 23 ]
right_click 100 196
e2e_check "a right click on a pump picture opens \"$T_PUMPS\"" wait_window "$A_PID" "$T_PUMPS"
T3=$TREND
sleep 1
e2e_expect "the main window is still active with three trends open" e2e_is_active "$A_WIN"
e2e_expect "three trend windows are open at once" \
  [ "$(e2e_client_windows "$A_PID" | wc -l)" -eq 4 ]
e2e_expect "the trend windows leave the operator screen in sight" \
  [ "$(e2e_gauges "$(e2e_shot all-open)" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge3 Gauge4 | grep -c bad)" -eq 0 ]
apart() { ! overlap "$T1" "$T2" && ! overlap "$T1" "$T3" && ! overlap "$T2" "$T3"; }
e2e_expect "they stand side by side, none over another ($(e2e_geometry "$T1") / $(e2e_geometry "$T2") / $(e2e_geometry "$T3"))" apart

# --- the cursor reads the values at the pointer; Ctrl+C copies them ---
# At the newest value but a few pixels, where the record has one.
shot=$(e2e_shot no-cursor)
read -r lx ly <<<"$(legend_temperature "$shot" "$T1")"
read -r px py <<<"$(newest_temperature "$shot" "$T1" "${ly:-0}")"
[[ -n ${px:-} ]] || e2e_fail "no line of the temperature found"
plain_chart=$(chart_fingerprint "$shot" "$T1")
e2e_move $((px - 3)) "$py"
sleep 0.5
e2e_expect "resting the pointer on the chart shows the cursor" \
  [ "$(chart_fingerprint "$(e2e_shot cursor)" "$T1")" != "$plain_chart" ]
printf 'jtx-e2e-sentinel-%s' "$$" >"$E2E_TMP/sentinel"
e2e_clipboard_set "$E2E_TMP/sentinel"
e2e_click $((px - 3)) "$py"
e2e_check "a click in the chart makes its window active" e2e_wait_for 5 e2e_is_active "$T1"
e2e_key ctrl+c
reading=""
for ((i = 0; i < 50; i++)); do
  reading=$(timeout 10 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null)
  [[ -n $reading && $reading != "$(cat "$E2E_TMP/sentinel")" ]] && break
  sleep 0.2
done
printf '%s\n' "$reading" >"$E2E_TMP/evidence/reading.txt"
e2e_log "the cursor reads: $(tr '\n' '|' <<<"$reading")"
reads() {
  local first
  first=$(head -1 <<<"$reading")
  [[ $first =~ ^[0-9]{1,2}\.\ [0-9]{1,2}\.\ [0-9]{4}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] &&
    grep -qE $'^otevření ventilu: [0-9]+\u00a0%' <<<"$reading" &&
    grep -qE $'^teplota: -?[0-9]+,[0-9]{2}\u00a0°C' <<<"$reading" &&
    grep -qxF $'zadaná teplota: 20\u00a0°C' <<<"$reading"
}
e2e_expect "Ctrl+C copies the time and every value there, in Czech with units" reads

# --- a click on a legend entry hides its series, a second shows it again ---
shot=$(e2e_shot legend)
at=$(legend_temperature "$shot" "$T1")
if [[ -z $at ]]; then
  e2e_soft_fail "no legend entry of the temperature found"
else
  read -r lx ly <<<"$at"
  e2e_click "$lx" "$ly"
  sleep 0.5
  e2e_expect "a click on \"teplota\" in the legend hides the temperature ($(red_pixels "$(e2e_shot hidden)" "$T1") red pixels)" \
    [ "$(red_pixels "$(e2e_shot hidden)" "$T1")" -lt 5 ]
  e2e_click "$lx" "$ly"
  sleep 0.5
  e2e_expect "a second click shows it again" [ "$(red_pixels "$(e2e_shot shown)" "$T1")" -ge 40 ]
fi

# --- "Uložit CSV…": for a Czech spreadsheet (the first kind), for scripts, every value ---
# save_csv FILE DOWNS: Alt+C in the active trend window, the kind DOWNS below the first ("Formát",
# Alt+F), the name ("Název souboru", Alt+S).
save_csv() {
  e2e_key alt+c
  wait_window "$A_PID" "Uložit CSV" || return 1
  e2e_wait_for 5 e2e_is_active "$TREND" || return 1
  local i
  e2e_key alt+f
  for ((i = 0; i < $2; i++)); do e2e_key Down; done
  e2e_key alt+s ctrl+a
  e2e_type "$1"
  e2e_key Return
  e2e_wait_for 10 test -s "$1"
}
e2e_check "the first trend window is active" e2e_wait_for 5 e2e_is_active "$T1"
czech="$E2E_TMP/cesky.csv"
e2e_check "Alt+C saves the CSV for a Czech spreadsheet" save_csv "$czech" 0
e2e_check "the trend window is active after the dialog" e2e_wait_for 5 e2e_is_active "$T1"
plain="$E2E_TMP/skripty.csv"
e2e_check "and the CSV for scripts" save_csv "$plain" 1
e2e_check "the trend window is active after the dialog" e2e_wait_for 5 e2e_is_active "$T1"
csv="$E2E_TMP/export.csv"
e2e_check "and the CSV of every value" save_csv "$csv" 2
cp "$czech" "$plain" "$E2E_TMP/evidence/" 2>/dev/null

read_back() {
  /usr/bin/python3 - "$czech" "$plain" "$reading" <<'PY'
import csv, datetime, sys
czech, plain, reading = sys.argv[1], sys.argv[2], sys.argv[3]
raw = open(czech, 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no byte order mark'
with open(czech, encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
assert rows[0] == ['čas', 'od spuštění [s]', 'teplota [°C]', 'zadaná teplota [°C]',
                   'otevření ventilu [%]'], rows[0]
body = rows[1:]
assert len(body) >= 10, len(body)
assert [int(r[1]) for r in body] == list(range(len(body))), 'not a row a second from 0'
start = datetime.datetime.strptime(body[0][0], '%Y-%m-%d %H:%M:%S')
for r in body:
    assert datetime.datetime.strptime(r[0], '%Y-%m-%d %H:%M:%S') - start == \
        datetime.timedelta(seconds=int(r[1])), r
    float(r[2].replace(',', '.'))
    assert r[3] == '20', r
# The cursor's temperature is that of a row within a second or so of its moment.
lines = reading.splitlines()
moment = datetime.datetime.strptime(lines[0], '%d. %m. %Y %H:%M:%S')
temperature = float([l for l in lines if l.startswith('teplota: ')][0][9:].split('\u00a0')[0].replace(',', '.'))
near = [r for r in body
        if abs(datetime.datetime.strptime(r[0], '%Y-%m-%d %H:%M:%S') - moment) <= datetime.timedelta(seconds=2)]
assert any(abs(float(r[2].replace(',', '.')) - temperature) <= 0.006 for r in near), (near, temperature)
try:
    import pandas as pd
except ImportError:
    print('pandas is not installed: read with the csv module only')
    sys.exit(0)
df = pd.read_csv(czech, sep=';', decimal=',', encoding='utf-8-sig', parse_dates=['čas'])
assert str(df['čas'].dtype).startswith('datetime64'), df.dtypes
assert df['teplota [°C]'].dtype == float, df.dtypes
assert (df['čas'].diff().dropna() == pd.Timedelta(seconds=1)).all()
dp = pd.read_csv(plain, parse_dates=['time'])
assert list(dp.columns) == ['time', 't_s', 'temperature_c', 'target_c', 'opening_pct'], dp.columns
assert dp['time'].dt.tz is not None, dp.dtypes
# The same moments: the plain file's time with its offset is the Czech file's local time (the
# two were saved a moment apart, and each holds the span shown then).
assert abs(dp['time'].dt.tz_localize(None).iloc[0] - df['čas'].iloc[0]) <= pd.Timedelta(seconds=5), \
    (dp['time'].iloc[0], df['čas'].iloc[0])
assert len(dp) >= len(df) - 3 and abs(dp['temperature_c'].iloc[5] - df['teplota [°C]'].iloc[5]) < 0.001
PY
}
e2e_expect "Python's csv module and pandas read both back; the cursor's value is a row's" read_back
header="t_ms,task,opening1,opening2,opening3,offset1,offset2,offset3,readout1,readout2,readout3,"
header+="interval1,interval2,interval3,pump1,pump2,pump3,stopped1,stopped2,stopped3,flow,report,"
header+="target1,target2,target3"
e2e_expect "the CSV of every value has the simulator's header with the target columns" \
  [ "$(head -n 1 "$csv")" = "$header" ]
e2e_expect "it starts at the program's start" [ "$(sed -n 2p "$csv" | cut -d, -f1,2)" = "0,sample" ]
steps() { awk -F, 'NR > 2 && $1 != prev + 1000 {bad = 1} NR > 1 {prev = $1} END {exit bad}' "$csv"; }
e2e_expect "it has a row every second ($(($(wc -l <"$csv") - 1)) rows)" steps
e2e_expect "its targets are the edits' ('$(sed -n 2p "$csv" | cut -d, -f23-)')" \
  [ "$(sed -n 2p "$csv" | cut -d, -f23-)" = "20,20,20" ]
"$plot" -o "$E2E_TMP/export.png" "$csv" 2>"$E2E_TMP/evidence/plot.err"
e2e_expect "jtx-topeni-plot draws it" [ -s "$E2E_TMP/export.png" ]

# --- Esc closes one; opened again, a window comes back where it was ---
e2e_check "the trend window is active after the dialog" e2e_wait_for 5 e2e_is_active "$T1"
e2e_key Escape
e2e_expect "Esc closes it" e2e_wait_for 5 e2e_window_gone "$T1"
e2e_expect "the others stay" [ -n "$(e2e_window_titled "$A_PID" "$T_BRANCH2")" ]
e2e_own_display
wmctrl -i -r "$T2" -e 0,720,560,520,360
sleep 0.5
moved=$(e2e_geometry "$T2")
wmctrl -i -c "$T2"
e2e_check "closed, branch 2's window goes" e2e_wait_for 5 e2e_window_gone "$T2"
e2e_click $((A_X + 498)) $((A_Y + 250))
e2e_wait_for 5 e2e_is_active "$A_WIN" || e2e_fail "the main window did not become active"
e2e_key F2
e2e_check "F2 opens it again" wait_window "$A_PID" "$T_BRANCH2"
T2=$TREND
sleep 0.5
e2e_expect "it comes back where it was, at its size ($(e2e_geometry "$T2"), was $moved)" \
  [ "$(e2e_geometry "$T2")" = "$moved" ]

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
read -r tx ty tw th <<<"$(e2e_geometry "$T2")"
e2e_click $((tx + tw / 2)) $((ty + th / 2))
e2e_key Escape
sleep 1
e2e_expect "a trend window takes no input while the report is open" \
  [ -n "$(e2e_window_titled "$A_PID" "$T_BRANCH2")" ]
e2e_check "the target can be fixed" e2e_fix_target A 20

# --- closing the main window ends the program, and its trend windows with it ---
e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closing the main window with trends open exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_expect "no window of the program is left" [ -z "$(e2e_client_windows "$A_PID")" ]
e2e_finish
