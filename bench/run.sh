#!/usr/bin/env bash
# Every benchmark figure, each against a reference measured in the same run, with its target.
# Usage: bench/run.sh [BUILD_DIR]   (`make bench` runs it on build/default)
# Environment: STARTUP_RUNS (default 15 of each program), IDLE_SECONDS (60), RSS_AT (10),
#              SIM_RUNS (5), MODBUS_SECONDS (10), ONLY (the sections to run, by name, of
#              "micro startup idle plot measure sim modbus"; all by default: ONLY=idle measures
#              only the idle figures).
set -euo pipefail

build=$(cd "${1:-build/default}" && pwd)
startup_runs=${STARTUP_RUNS:-15}
idle_seconds=${IDLE_SECONDS:-60}
rss_at=${RSS_AT:-10}
sim_runs=${SIM_RUNS:-5}
modbus_seconds=${MODBUS_SECONDS:-10}
only=${ONLY:-}
wanted() { [ -z "$only" ] || [[ " $only " == *" $1 "* ]]; }

program=$build/bin/jtx-topeni
sim=$build/bin/jtx-topeni-sim
plot=$build/bin/jtx-topeni-plot
bare=$build/bench/jtx-bench-bare-window
probe=$build/bench/jtx-bench-probe
sim_reference=$build/bench/jtx-bench-sim-reference
measure=$build/bin/jtx-topeni-measure
rows_reference=$build/bench/jtx-bench-rows-reference
modbus_load=$build/bench/jtx-bench-modbus-load
modbus_bare=$build/bench/jtx-bench-modbus-bare
trivial=$build/bench/jtx-bench-trivial-controller
round_trips=$build/bench/jtx-bench-round-trips
trend_bench=$build/bench/jtx-bench-trend
for f in "$program" "$sim" "$plot" "$bare" "$probe" "$sim_reference" "$build/bench/jtx-bench" \
  "$measure" "$rows_reference" "$trivial" "$round_trips" \
  "$build/bench/jtx-bench-screen" "$trend_bench" "$modbus_load" "$modbus_bare"; do
  [ -x "$f" ] || {
    echo "bench: $f is not built" >&2
    exit 1
  }
done

work=$(mktemp -d)
status=0
xvfb_pid='' wm_pid='' served_pid=''
cleanup() {
  for pid in $served_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

section() { printf '\n== %s\n\n' "$*"; }
# Floating-point arithmetic for the summary.
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
value() { sed -n "s/^$1=//p" "$2"; }
# $1 / $2, or "-" when the reference measured nothing.
over() { awk "BEGIN { if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }

summary=$work/summary
row() { printf '%-34s %14s  %-30s %14s %8s  %-10s %s\n' "$@" >>"$summary"; }
row figure value reference value ratio target verdict
verdict() { # ratio-or-value limit -> met / MISSED
  [ "$1" = - ] && echo "not measured" && return
  awk "BEGIN { exit !($1 <= $2) }" && echo met || echo MISSED
}

if wanted micro; then
section "Plant handlers and simulated day, in-process (jtx-bench)"
"$build/bench/jtx-bench"

section "Window handlers with their gauge repaints, offscreen (jtx-bench-screen)"
"$build/bench/jtx-bench-screen" 2>/dev/null | tee "$work/screen"
awk '/^figure/ { on = 1; next } on && NF == 7 { print }' "$work/screen" |
  while read -r name t tu refname rt rtu ratio; do
    row "$name" "$t $tu" "$refname" "$rt $rtu" "$ratio" "-" "no target"
  done

section "An open trend window's refresh with its repaint, offscreen (jtx-bench-trend)"
"$trend_bench" --benchmark_color=false 2>/dev/null | tee "$work/trend-bench"
awk '/^figure/ { on = 1; next } on && NF == 7 { print }' "$work/trend-bench" |
  while read -r name t tu refname rt rtu ratio; do
    row "$name" "$t $tu" "$refname" "$rt $rtu" "$ratio" "-" \
      "$(awk '$1 == "painted" { print $2 " of " $3 " px" }' "$work/trend-bench")"
  done
fi

if wanted startup || wanted idle || wanted modbus; then
section "Desktop: Xvfb 1280x1024 at 96 dpi with openbox"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || {
  echo "bench: Xvfb did not start" >&2
  exit 1
}
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
echo "display $DISPLAY"
fi

if wanted startup; then
# One unmeasured start of each fills the file cache, then they take turns.
"$probe" startup -- "$bare" >/dev/null
"$probe" startup -- "$program" >/dev/null
# The same bare window with one line of text: what a window that draws text pays for its fonts.
for _ in $(seq "$startup_runs"); do
  "$probe" startup -- "$bare" | value startup_ms /dev/stdin >>"$work/startup-bare"
  "$probe" startup -- "$program" | value startup_ms /dev/stdin >>"$work/startup-program"
  "$probe" startup -- "$bare" --label | value startup_ms /dev/stdin >>"$work/startup-label"
done
startup_bare=$(median <"$work/startup-bare")
startup_program=$(median <"$work/startup-program")
startup_label=$(median <"$work/startup-label")
echo "start-up to the first full-size frame, median of $startup_runs:" \
  "jtx-topeni $startup_program ms, bare window $startup_bare ms," \
  "bare window with a label $startup_label ms"
echo "  jtx-topeni: $(tr '\n' ' ' <"$work/startup-program")"
echo "  bare:       $(tr '\n' ' ' <"$work/startup-bare")"
echo "  label:      $(tr '\n' ' ' <"$work/startup-label")"
ratio=$(calc "$startup_program / $startup_bare")
row "start-up to first frame" "$(calc "$startup_program" 1) ms" "bare maximized Qt window" \
  "$(calc "$startup_bare" 1) ms" "${ratio}x" "<= 1.15x" "$(verdict "$ratio" 1.15)"
row "start-up to first frame" "$(calc "$startup_program" 1) ms" "the same with one label" \
  "$(calc "$startup_label" 1) ms" "$(calc "$startup_program / $startup_label")x" "-" \
  "for the why"
fi

# The pid of the program a probe started (its only child), once it is there.
probed_pid() {
  local pid=''
  for _ in $(seq 100); do
    pid=$(pgrep -P "$1" | head -1) && [ -n "$pid" ] && break
    sleep 0.1
  done
  echo "$pid"
}
# Whether the window manager made a window of process $1 the active one within 10 s: only an
# active window's focused edit blinks its caret.
activated() {
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow getwindowpid 2>/dev/null)" = "$1" ] && echo yes && return
    sleep 0.1
  done
  echo no
}
# One program alone on the desktop, so that its window is the active one, as a user's would be:
# a second window started beside it would take the focus and stop its caret.
settle_alone() { # name program [arg...]
  local who=$1
  shift
  "$probe" settle --rss-at "$rss_at" --idle "$idle_seconds" -- "$@" >"$work/settle-$who" &
  local settle_probe=$!
  activated "$(probed_pid "$settle_probe")" >"$work/active-$who"
  wait "$settle_probe"
}

if wanted idle; then
echo "memory after $rss_at s and idle cost over the next $idle_seconds s, one program at a time..."
settle_alone bare "$bare"
settle_alone edit "$bare" --edit
settle_alone program "$program"
# The floor: the same changes to the screen at the same moments, without the plant.
"$sim" --duration $((rss_at + idle_seconds + 10)) >"$work/replay.csv"
settle_alone floor "$bare" --edit --replay "$work/replay.csv"
for who in program bare edit floor; do
  echo "  $who: $(tr '\n' ' ' <"$work/settle-$who")"
done
for who in edit program floor; do
  [ "$(cat "$work/active-$who")" = yes ] || echo "bench: the window of '$who' was not the active one" >&2
done
rss_program=$(value rss_kb "$work/settle-program")
rss_bare=$(value rss_kb "$work/settle-bare")
ratio=$(calc "$rss_program / $rss_bare")
row "resident set after ${rss_at} s" "$(calc "$rss_program / 1024" 1) MiB" \
  "bare maximized Qt window" "$(calc "$rss_bare / 1024" 1) MiB" "${ratio}x" "<= 1.2x" \
  "$(verdict "$ratio" 1.2)"

cpu_program=$(value cpu_percent "$work/settle-program")
cpu_bare=$(value cpu_percent "$work/settle-bare")
main_cpu=$(value main_cpu_ms "$work/settle-program")
all_cpu=$(value cpu_ms "$work/settle-program")
row "idle CPU, % of one core" "$(calc "$cpu_program" 3) %" "bare maximized Qt window" \
  "$(calc "$cpu_bare" 3) %" "-" "< 0.2 %" "$(awk "BEGIN { exit !($cpu_program < 0.2) }" &&
    echo met || echo MISSED) (main thread $(calc "100 * $main_cpu / $all_cpu" 0) %)"

cpu_edit=$(value cpu_percent "$work/settle-edit")
ratio=$(over "$cpu_program" "$cpu_edit")
row "idle CPU, % of one core" "$(calc "$cpu_program" 3) %" "bare window, focused edit" \
  "$(calc "$cpu_edit" 3) %" "${ratio}x" "<= 1.5x" "$(verdict "$ratio" 1.5)"
cpu_floor=$(value cpu_percent "$work/settle-floor")
row "idle CPU, screen changes alone" "$(calc "$cpu_floor" 3) %" "bare window, focused edit" \
  "$(calc "$cpu_edit" 3) %" "$(over "$cpu_floor" "$cpu_edit")x" "-" "the floor (see README)"
row "idle CPU, % of one core" "$(calc "$cpu_program" 3) %" "the screen changes alone" \
  "$(calc "$cpu_floor" 3) %" "$(over "$cpu_program" "$cpu_floor")x" "-" "the program above its floor"

# The wake-ups the five tasks need in the same span: the moments at which the simulator makes a
# run there (runs due at the same moment share one wake-up).
"$sim" --duration $((rss_at + idle_seconds)) |
  awk -F, -v from=$((rss_at * 1000)) -v to=$(((rss_at + idle_seconds) * 1000)) \
    'NR > 1 && $1 >= from && $1 < to && !seen[$1]++ { n++ } END { print n + 0 }' >"$work/needed"
needed=$(calc "$(cat "$work/needed") / $idle_seconds" 3)
wakeups=$(value wakeups_per_s "$work/settle-program")
main_wakeups=$(value main_wakeups_per_s "$work/settle-program")
ratio=$(calc "$wakeups / $needed")
row "idle wake-ups per second" "$(calc "$wakeups" 2)/s" "moments the tasks run" \
  "$(calc "$needed" 2)/s" "${ratio}x" "-" "main thread $(calc "$main_wakeups" 2)/s"
row "idle wake-ups per second" "$(calc "$wakeups" 2)/s" "bare window with a focused edit" \
  "$(calc "$(value wakeups_per_s "$work/settle-edit")" 2)/s" "-" "-" "for the why"

echo "idle cost with the trend of branch 1 open (a right click on Gauge1 before ${rss_at} s)..."
"$probe" settle --rss-at "$rss_at" --idle "$idle_seconds" -- "$program" >"$work/settle-trend" &
trend_probe=$!
trend_pid=''
for _ in $(seq 100); do
  trend_pid=$(pgrep -P "$trend_probe" | head -1) && [ -n "$trend_pid" ] && break
  sleep 0.1
done
main_window=$(timeout 20 xdotool search --sync --all --pid "$trend_pid" --name '^JTX - topení  DEMO$' |
  head -1) || true
[ -n "$main_window" ] || {
  echo "bench: no main window of the program to open a trend from" >&2
  exit 1
}
sleep 1
read -r origin_x origin_y <<<"$(xwininfo -id "$main_window" |
  awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
xdotool mousemove $((origin_x + 300)) $((origin_y + 180)) click 3
sleep 1
# The pointer rests where it shows no hint.
xdotool mousemove 1270 1010
timeout 20 xdotool search --sync --all --pid "$trend_pid" --name '^Průběh – větev 1$' >/dev/null ||
  echo "bench: the trend window did not open" >&2
wait "$trend_probe"
echo "  program with a trend: $(tr '\n' ' ' <"$work/settle-trend")"
cpu_trend=$(value cpu_percent "$work/settle-trend")
row "idle CPU, trend of branch 1 open" "$(calc "$cpu_trend" 3) %" "the program alone (above)" \
  "$(calc "$cpu_program" 3) %" "$(awk "BEGIN { printf \"%+.3f\", $cpu_trend - $cpu_program }")" "< 0.2 + 0.3 %" \
  "$(awk "BEGIN { exit !($cpu_trend < 0.5) }" && echo met || echo MISSED)"
ratio=$(over "$cpu_trend" "$cpu_edit")
row "idle CPU, trend of branch 1 open" "$(calc "$cpu_trend" 3) %" "bare window, focused edit" \
  "$(calc "$cpu_edit" 3) %" "${ratio}x" "<= 2x" "$(verdict "$ratio" 2)"
row "idle wake-ups, trend open" "$(calc "$(value wakeups_per_s "$work/settle-trend")" 2)/s" \
  "the program alone (above)" "$(calc "$wakeups" 2)/s" "-" "-" \
  "main thread $(calc "$(value main_wakeups_per_s "$work/settle-trend")" 2)/s"

echo "idle cost with a journal written (--journal, a line a run, flushed)..."
settle_alone journal "$program" --journal "$work/idle.jsonl"
echo "  program with a journal: $(tr '\n' ' ' <"$work/settle-journal")"
[ "$(cat "$work/active-journal")" = yes ] || echo "bench: the window of 'journal' was not the active one" >&2
journal_lines=$(wc -l <"$work/idle.jsonl")
cpu_journal=$(value cpu_percent "$work/settle-journal")
row "idle CPU, journal written" "$(calc "$cpu_journal" 3) %" "the program alone (above)" \
  "$(calc "$cpu_program" 3) %" "$(awk "BEGIN { printf \"%+.3f\", $cpu_journal - $cpu_program }")" "< 0.2 %" \
  "$(awk "BEGIN { exit !($cpu_journal < 0.2) }" && echo met || echo MISSED) ($journal_lines lines)"
ratio=$(over "$cpu_journal" "$cpu_edit")
row "idle CPU, journal written" "$(calc "$cpu_journal" 3) %" "bare window, focused edit" \
  "$(calc "$cpu_edit" 3) %" "${ratio}x" "<= 1.5x" "$(verdict "$ratio" 1.5)"
row "idle wake-ups, journal written" "$(calc "$(value wakeups_per_s "$work/settle-journal")" 2)/s" \
  "the program alone (above)" "$(calc "$wakeups" 2)/s" "-" "-" \
  "main thread $(calc "$(value main_wakeups_per_s "$work/settle-journal")" 2)/s"
fi

if wanted plot; then
section "jtx-topeni-plot: 30 days at one minute to PNG, whole process, median of $sim_runs runs"
"$sim" --duration 2592000 --sample 60000 --targets --target 1=24 --at 600000000:2=abc \
  --at 700000000:2=22 >"$work/month.csv"
month_rows=$(($(wc -l <"$work/month.csv") - 1))
echo "  $month_rows rows, $(($(wc -c <"$work/month.csv") / 1024)) KiB of CSV"
"$probe" time --runs "$sim_runs" -- "$plot" -o "$work/month.png" "$work/month.csv" >"$work/plot-month"
"$probe" time --runs "$sim_runs" -- /usr/bin/python3 -c \
  'import csv, sys; sum(1 for _ in csv.reader(open(sys.argv[1], newline="")))' \
  "$work/month.csv" >"$work/python-month"
head -3 "$work/month.csv" >"$work/tiny.csv"
"$probe" time --runs "$sim_runs" -- "$plot" -o "$work/tiny.png" "$work/tiny.csv" >"$work/plot-tiny"
for f in plot-month python-month plot-tiny; do
  echo "  $f: $(tr '\n' ' ' <"$work/$f")"
done
plot_month=$(value wall_ms "$work/plot-month")
python_month=$(value wall_ms "$work/python-month")
ratio=$(calc "$plot_month / $python_month")
row "plot: 30 days (1 min) to PNG" "$(calc "$plot_month" 1) ms" "python3 csv reads the file" \
  "$(calc "$python_month" 1) ms" "${ratio}x" "<= 3x" "$(verdict "$ratio" 3)"
row "plot: two rows to PNG" "$(calc "$(value wall_ms "$work/plot-tiny")" 1) ms" \
  "python3 csv reads the file" "$(calc "$python_month" 1) ms" \
  "$(calc "$(value wall_ms "$work/plot-tiny") / $python_month")x" "-" "the fixed part"
fi

if wanted measure; then
section "jtx-topeni-measure: 30 days at one row a second, whole process, median of $sim_runs runs"
measure_run=(--sample 1000 --targets --target 1=24 --at 600000:1=22 --at 600000000:2=abc
  --at 700000000:2=22 --target 3=21.5)
"$sim" --duration 2592000 "${measure_run[@]}" >"$work/seconds.csv"
"$sim" --duration 86400 "${measure_run[@]}" >"$work/day-seconds.csv"
echo "  $(($(wc -l <"$work/seconds.csv") - 1)) rows, $(($(wc -c <"$work/seconds.csv") / 1024 / 1024)) MiB of CSV"
"$probe" time --runs "$sim_runs" -- "$measure" "$work/seconds.csv" >"$work/measure-month"
"$probe" time --runs "$sim_runs" -- "$rows_reference" "$work/seconds.csv" >"$work/reader-month"
"$probe" time --runs "$sim_runs" -- "$measure" "$work/day-seconds.csv" >"$work/measure-day"
for f in measure-month reader-month measure-day; do
  echo "  $f: $(tr '\n' ' ' <"$work/$f")"
done
rm "$work/seconds.csv" "$work/day-seconds.csv"
measure_month=$(value wall_ms "$work/measure-month")
reader_month=$(value wall_ms "$work/reader-month")
ratio=$(calc "$measure_month / $reader_month")
row "measure: 30 days (1 s rows)" "$(calc "$measure_month" 1) ms" "the rows' reader alone" \
  "$(calc "$reader_month" 1) ms" "${ratio}x" "<= 2x" "$(verdict "$ratio" 2)"
rss_month=$(value max_rss_kb "$work/measure-month")
rss_day=$(value max_rss_kb "$work/measure-day")
ratio=$(calc "$rss_month / $rss_day")
row "measure: peak memory, 30 days" "$(calc "$rss_month / 1024" 2) MiB" "the same of one day" \
  "$(calc "$rss_day / 1024" 2) MiB" "${ratio}x" "<= 1.1x" "$(verdict "$ratio" 1.1)"
fi

if wanted sim; then
section "Headless simulator, whole process, median of $sim_runs runs"
"$sim" --duration 86400 >"$work/day.csv"
rows=$(($(wc -l <"$work/day.csv") - 1))
bytes=$(wc -c <"$work/day.csv")
"$probe" time --runs "$sim_runs" -- "$sim" --duration 86400 >"$work/sim-day"
"$probe" time --runs "$sim_runs" -- "$sim_reference" rows "$rows" >"$work/ref-rows"
"$probe" time --runs "$sim_runs" -- "$sim" --duration 86400 --sample 3600000 >"$work/sim-sampled"
"$probe" time --runs "$sim_runs" -- "$sim_reference" ticks 86400000 >"$work/ref-ticks"
"$probe" time --runs "$sim_runs" -- "$sim" --duration 31536000 --sample 3600000 >"$work/sim-year"
for f in sim-day ref-rows sim-sampled ref-ticks sim-year; do
  echo "  $f: $(tr '\n' ' ' <"$work/$f")"
done
echo "  one day writes $rows rows, $((bytes / 1024 / 1024)) MiB of CSV"
day=$(value wall_ms "$work/sim-day")
ref_rows=$(value wall_ms "$work/ref-rows")
ratio=$(calc "$day / $ref_rows")
row "simulator: a day, CSV" "$(calc "$day" 1) ms" "the same rows, written only" \
  "$(calc "$ref_rows" 1) ms" "${ratio}x" "<= 0.5x" "$(verdict "$ratio" 0.5)"
sampled=$(value wall_ms "$work/sim-sampled")
ref_ticks=$(value wall_ms "$work/ref-ticks")
row "simulator: a day, hourly rows" "$(calc "$sampled" 1) ms" "a day of bare countdowns" \
  "$(calc "$ref_ticks" 1) ms" "$(calc "$sampled / $ref_ticks")x" "-" "no target"
year=$(value wall_ms "$work/sim-year")
ratio=$(calc "$year / $ref_rows")
row "simulator: a year, hourly rows" "$(calc "$year" 1) ms" "a day's rows, written only" \
  "$(calc "$ref_rows" 1) ms" "${ratio}x" "<= 15x" "$(verdict "$ratio" 15)"

section "The journal's replay and a controller in lockstep: a day, whole process, median of $sim_runs runs"
# A day's journal as the real-time simulator writes it of a day at the default targets, made
# without waiting a day: the header, a run line for each of the day's rows, the end.
{
  printf '{"duration_ms":86400000,"faulty":false,"journal":1,"outside":false,"program":"%s",' \
    "$("$sim" --version)"
  printf '"seed":0,"separator":".","started":"%s","targets":["20","20","20"]}\n' \
    "$(date +%Y-%m-%dT%H:%M:%S.%3N%:z)"
  awk -F, 'NR > 1 { printf "{\"t\":%s,\"run\":\"%s\"}\n", $1, $2 }' "$work/day.csv"
  echo '{"event":"end","t":86400000,"until":86400000}'
} >"$work/day.jsonl"
journal_lines=$(wc -l <"$work/day.jsonl")
journal_bytes=$(wc -c <"$work/day.jsonl")
# The figure is of the same work only if the replay makes the day's very rows.
same_rows=yes
"$sim" --replay "$work/day.jsonl" | cmp -s - "$work/day.csv" || {
  same_rows=no
  status=1
  echo "bench: the replay of the day's journal does not print the day's rows" >&2
}
rm "$work/day.csv"
"$probe" time --runs "$sim_runs" -- "$sim" --replay "$work/day.jsonl" >"$work/sim-replay"
rm "$work/day.jsonl"
# The controller answers at once; the number of its questions is the number of runs of branch
# 1's controller in that day, and the floor is as many round trips alone.
lockstep=(--controller "$(printf %q "$trivial")" --external 1 --duration 86400)
questions=$("$sim" "${lockstep[@]}" | awk -F, '$2 == "Timer1" { n++ } END { print n + 0 }')
"$probe" time --runs "$sim_runs" -- "$sim" "${lockstep[@]}" >"$work/sim-lockstep"
"$probe" time --runs "$sim_runs" -- "$round_trips" "$(printf %q "$trivial")" "$questions" \
  >"$work/round-trips"
for f in sim-replay sim-lockstep round-trips; do
  echo "  $f: $(tr '\n' ' ' <"$work/$f")"
done
echo "  the day's journal: $journal_lines lines, $((journal_bytes / 1024)) KiB;" \
  "the lockstep day asks $questions questions"
replay=$(value wall_ms "$work/sim-replay")
ratio=$(calc "$replay / $day")
row "replay: a day's journal" "$(calc "$replay" 1) ms" "the day simulated, same rows" \
  "$(calc "$day" 1) ms" "${ratio}x" "<= 2x" \
  "$([ $same_rows = yes ] && verdict "$ratio" 2 || echo "NOT THE SAME ROWS")"
row "journal: bytes per hour of plant" "$(calc "$journal_bytes / 24 / 1024" 1) KiB" \
  "-" "-" "-" "-" "no target ($(calc "$journal_bytes / 1048576" 1) MiB a day)"
lockstep_ms=$(value wall_ms "$work/sim-lockstep")
trips_ms=$(value wall_ms "$work/round-trips")
ratio=$(calc "$lockstep_ms / $day")
row "lockstep: a day, trivial ctrl" "$(calc "$lockstep_ms" 1) ms" "the built-in day" \
  "$(calc "$day" 1) ms" "${ratio}x" "<= 10x" "$(verdict "$ratio" 10)"
row "lockstep: a day, trivial ctrl" "$(calc "$lockstep_ms" 1) ms" \
  "built-in day + $questions trips" "$(calc "$day + $trips_ms" 1) ms" \
  "$(calc "$lockstep_ms / ($day + $trips_ms)")x" "-" "against the floor"
row "round trip to a controller" "$(calc "1000 * $trips_ms / $questions" 1) us" \
  "-" "-" "-" "-" "$questions alone: $(calc "$trips_ms" 1) ms"
fi

if wanted modbus; then
section "Modbus TCP on loopback: 8 clients polling as fast as they can, ${modbus_seconds} s each"
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# The lateness of the runs in the simulator's rows from FROM to TO ms: each run against the time
# it was due, which follows from the periods in the rows (an interval changed in a run restarts
# the countdown from that run); "p50 p99 max" in ms, the rows' resolution.
lateness() {
  awk -F, -v from="$1" -v to="$2" 'NR > 1 {
      i = substr($2, 6) + 0; t = $1
      p = (i <= 3) ? $(11 + i) : (i == 4 ? 2000 : 1000)
      if (!(i in due)) { start[1] = 500; start[2] = 600; start[3] = 700; start[4] = 2000
                         start[5] = 1000; due[i] = start[i]; per[i] = start[i] }
      if (t >= from && t <= to) print t - due[i]
      if (i <= 3 && p != per[i]) due[i] = t + p
      else { d = due[i] + per[i]; while (d <= t) d += per[i]; due[i] = d }
      per[i] = p
    }' "$3" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "- - -"; else print v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR] }'
}
"$modbus_bare" >"$work/bare-port" &
served_pid=$!
for _ in $(seq 50); do [ -s "$work/bare-port" ] && break; sleep 0.1; done
"$modbus_load" "$(cat "$work/bare-port")" 8 "$modbus_seconds" >"$work/load-bare"
kill "$served_pid"; wait "$served_pid" 2>/dev/null || true
served_pid=''
echo "  bare libmodbus server, constants: $(cat "$work/load-bare")"

# The real-time simulator: quiet for the first stretch, then under the load.
port=$(free_port)
"$sim" --realtime --modbus "127.0.0.1:$port" >"$work/served.csv" 2>"$work/served.err" &
served_pid=$!
sleep "$modbus_seconds"
"$modbus_load" "$port" 8 "$modbus_seconds" >"$work/load-sim"
kill -TERM "$served_pid"; wait "$served_pid" || true
served_pid=''
echo "  jtx-topeni-sim --realtime --modbus: $(cat "$work/load-sim")"
quiet_ms=$((modbus_seconds * 1000))
read -r quiet50 quiet99 quietmax <<<"$(lateness 1000 "$quiet_ms" "$work/served.csv")"
read -r load50 load99 loadmax <<<"$(lateness $((quiet_ms + 500)) $((2 * quiet_ms)) "$work/served.csv")"
echo "  lateness of the runs, ms (p50 p99 max): quiet $quiet50 $quiet99 $quietmax, under the load $load50 $load99 $loadmax"

# The window, on the desktop of the start-up figures.
port=$(free_port)
"$program" --modbus "127.0.0.1:$port" >/dev/null 2>&1 &
served_pid=$!
sleep 3
"$modbus_load" "$port" 8 "$modbus_seconds" >"$work/load-window"
kill -TERM "$served_pid"; wait "$served_pid" || true
served_pid=''
echo "  jtx-topeni --modbus: $(cat "$work/load-window")"

for who in sim window; do
  rps=$(sed 's/.*per_second=\([0-9]*\).*/\1/' "$work/load-$who")
  p50=$(sed 's/.*p50_us=\([0-9]*\).*/\1/' "$work/load-$who")
  p99=$(sed 's/.*p99_us=\([0-9]*\).*/\1/' "$work/load-$who")
  bare_rps=$(sed 's/.*per_second=\([0-9]*\).*/\1/' "$work/load-bare")
  bare_p50=$(sed 's/.*p50_us=\([0-9]*\).*/\1/' "$work/load-bare")
  bare_p99=$(sed 's/.*p99_us=\([0-9]*\).*/\1/' "$work/load-bare")
  name=$([ $who = sim ] && echo "simulator" || echo "window")
  row "Modbus reads/s, $name" "$rps/s" "bare libmodbus server" "$bare_rps/s" \
    "$(calc "$rps / $bare_rps")x" "-" "8 clients"
  row "Modbus latency p50/p99, $name" "$p50/$p99 us" "bare libmodbus server" \
    "$bare_p50/$bare_p99 us" "$(calc "$p99 / $bare_p99")x" "-" "p99 ratio"
done
row "run lateness p99/max, loaded" "$load99/$loadmax ms" "the same, quiet" \
  "$quiet99/$quietmax ms" "-" "< 1 period" "$(awk "BEGIN { exit !($loadmax < 500) }" && echo met || echo MISSED)"
fi

section "Summary"
cat "$summary"
exit "$status"
