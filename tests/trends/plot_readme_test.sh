#!/usr/bin/env bash
# The README's two runs side by side: its commands, run as they stand with the built programs,
# still make the picture (not its bytes) and the measures that name the cold snap.
set -u
plot=$(realpath "$1")
sim=$(realpath "$2")
measure=$(realpath "$3")
readme=$(realpath "$4")
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$tmp"

# The programs by the names the README gives them, and its lessons where it has them; the
# picture goes into a docs/ of our own.
mkdir -p "$tmp/bin" "$tmp/run/docs"
ln -s "$plot" "$tmp/bin/jtx-topeni-plot"
ln -s "$sim" "$tmp/bin/jtx-topeni-sim"
ln -s "$measure" "$tmp/bin/jtx-topeni-measure"
ln -s "$(dirname "$readme")/docs/lessons" "$tmp/run/docs/lessons"
export PATH="$tmp/bin:$PATH"

step=$(grep -x 'jtx-topeni-sim --duration 3600 .* > step.csv' "$readme")
check "the README has the worked example's step" '[ -n "$step" ] && [ "$(printf "%s\n" "$step" | wc -l)" -eq 1 ]'
awk '/^\*\*Two runs side by side\.\*\*/ { on = 1 } on && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside' "$readme" >"$tmp/commands"
check "the README has the commands of the two runs ($(wc -l <"$tmp/commands") lines)" \
  'grep -q "^jtx-topeni-sim " "$tmp/commands" && grep -q "^jtx-topeni-measure " "$tmp/commands" && grep -q "^jtx-topeni-plot .* -o docs/two-runs.png " "$tmp/commands"'
check "the README shows the picture they make" 'grep -qF "](docs/two-runs.png)" "$readme"'

(cd "$tmp/run" && bash -e -c "$step" && bash -e "$tmp/commands" >"$tmp/out" 2>"$tmp/err"); rc=$?
check "the commands run ($(head -c 300 "$tmp/err"))" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
png_size() { /usr/bin/python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n"
print(*struct.unpack(">II", data[16:24]))' "$1"; }
check "they make docs/two-runs.png, one chart of 1200 x 400" \
  '[ "$(png_size "$tmp/run/docs/two-runs.png" 2>/dev/null)" = "1200 400" ]'
check "the measures name the cold snap in the second run" \
  'grep -q "^  faults active  *— *heat_load=-0.05$" "$tmp/out"'
check "the measures' columns are the runs' labels" \
  'grep -q "  bez fronty  *studená fronta$" "$tmp/out"'

# Your own controller beside the built-in one: the lockstep run, then the block that draws both.
ln -s "$(dirname "$readme")/docs/examples" "$tmp/run/docs/examples"
pi=$(awk '/^\.\/build\/default\/bin\/jtx-topeni-sim --controller .*\\$/ { line = $0; sub(/\\$/, "", line); getline; print line $0; exit }' "$readme")
awk '/^\*\*Beside the built-in controller\.\*\*/ { on = 1 } on && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside' "$readme" >"$tmp/beside"
check "the README has the lockstep run and the commands beside it ($(wc -l <"$tmp/beside") lines)" \
  '[ -n "$pi" ] && grep -q "pi.csv$" "$tmp/beside" && grep -q " -o docs/pi-lockstep.png " "$tmp/beside"'
check "the README shows the picture they make" 'grep -qF "](docs/pi-lockstep.png)" "$readme"'
sed -i 's|^\./build/default/bin/||' "$tmp/beside"
(cd "$tmp/run" && bash -e -c "${pi#./build/default/bin/}" && bash -e "$tmp/beside" >"$tmp/out" 2>"$tmp/err"); rc=$?
check "the commands run ($(head -c 300 "$tmp/err"))" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
check "they make docs/pi-lockstep.png, one chart of 1200 x 400" \
  '[ "$(png_size "$tmp/run/docs/pi-lockstep.png" 2>/dev/null)" = "1200 400" ]'
check "the measures tell the PI from the built-in controller ($(grep "mean absolute error" "$tmp/out" | head -1))" \
  'grep -q "^  mean absolute error \[°C\]  *0\.559  *0\.012$" "$tmp/out"'

exit $fail
