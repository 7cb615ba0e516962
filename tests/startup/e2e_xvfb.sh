#!/usr/bin/env bash
# The built program on a real X display: a virtual screen with a window manager, as a user sees
# it. Checks the window's title, class, icon and maximized state, that closing the window ends
# the program with exit code 0, and that SIGTERM does the same, also while an error report is
# open. Without any display the program must say so in one line and end with exit code 1.
#
# Usage: e2e_xvfb.sh PROGRAM. Exits 77 (skipped) only when Xvfb is not installed.
set -u

program=${1:?usage: e2e_xvfb.sh PROGRAM}
readonly skip=77
readonly title='JTX - topení  DEMO'
readonly report_title='JTX-topení'

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Waits for process $1 to end (at most 20 s) and sets rc to its exit code.
await_exit() {
  local pid=$1
  wait_for 200 bash -c "! kill -0 $pid" || { kill -9 "$pid"; fail "process $pid did not end"; }
  wait "$pid"
  rc=$?
}

# One line and exit code 1 when no display can be had; no abort, no core dump.
check_refused() {
  local what=$1
  shift
  local rc lines
  env "$@" "$program" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  [ "$rc" -eq 1 ] || fail "$what: exit code $rc, expected 1; stderr: $(cat "$work/err")"
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 1 ] || fail "$what: expected one line on stderr, got $lines: $(cat "$work/err")"
  echo "ok: $what: $(cat "$work/err")"
}

check_refused "no display" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
free_display=4000
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done
check_refused "a display that cannot be opened" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  DISPLAY=":$free_display"
# Qt's own start fails (no such platform plugin, no Wayland here): still one line, no abort.
check_refused "a platform that cannot start" -u DISPLAY QT_QPA_PLATFORM=no-such-platform
check_refused "a Wayland display only" -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=jtx-none

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed"
  exit $skip
fi
for tool in openbox xprop xdotool wmctrl; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 wmctrl -m || fail "openbox did not start: $(cat "$work/openbox.log")"

# Starts the program (with arguments it must ignore, Qt's own among them) and prints the id of
# its window once it is maximized.
start_program() {
  "$program" -platform offscreen --unknown argument >"$work/program.out" 2>"$work/program.err" \
    </dev/null &
  program_pid=$!
  pids+=("$program_pid")
  wait_for 200 xdotool search --pid "$program_pid" --name "^$title\$" ||
    fail "no window titled '$title': $(cat "$work/program.err")"
  window=$(xdotool search --pid "$program_pid" --name "^$title\$" | head -n 1)
  wait_for 100 bash -c "xprop -id $window _NET_WM_STATE | grep -q MAXIMIZED_VERT &&
                        xprop -id $window _NET_WM_STATE | grep -q MAXIMIZED_HORZ" ||
    fail "the window is not maximized: $(xprop -id "$window" _NET_WM_STATE)"
}

start_program
name=$(xprop -id "$window" _NET_WM_NAME)
[ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] || fail "title: $name"
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "jtx-topeni", "jtx-topeni"' ] || fail "class: $class"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME)
[ "$icon_name" = "_NET_WM_ICON_NAME(UTF8_STRING) = \"$report_title\"" ] ||
  fail "icon name: $icon_name"
echo "ok: window '$title', maximized, class jtx-topeni, icon name '$report_title', with its icon"

wmctrl -i -c "$window"
await_exit "$program_pid"
[ "$rc" -eq 0 ] || fail "closing the window: exit code $rc; $(cat "$work/program.err")"
echo "ok: closing the window ends the program with exit code 0"

start_program
kill -TERM "$program_pid"
await_exit "$program_pid"
[ "$rc" -eq 0 ] || fail "SIGTERM: exit code $rc; $(cat "$work/program.err")"
echo "ok: SIGTERM ends the program with exit code 0"

# An unusable target in the first edit opens an error report; SIGTERM still ends cleanly.
start_program
xdotool mousemove --window "$window" 372 250 click 1
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" abc
wait_for 100 xdotool search --pid "$program_pid" --name "^$report_title\$" ||
  fail "no error report after typing abc"
kill -TERM "$program_pid"
await_exit "$program_pid"
[ "$rc" -eq 0 ] || fail "SIGTERM with a report open: exit code $rc; $(cat "$work/program.err")"
echo "ok: SIGTERM with an error report open ends the program with exit code 0"
