#!/usr/bin/env bash
# jtx-topeni-plot draws any span of the clock, from a moment at its very end to its whole range,
# and a picture bounded by its pixels, whatever the rows: a file of a few rows at huge
# times, or a target that flickers at every row.
set -u
plot=$(realpath "$1")
sim=$(realpath "$2")
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$tmp"
# A fault here has eaten gigabytes a second: keep one from taking the machine with it.
if ! ldd "$plot" | grep -q libasan; then ulimit -v 4000000; fi

# The SVG is well-formed and shows every label given.
svg_has() {  # file label...
  /usr/bin/python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
texts = [''.join(t.itertext()) for t in root.iter() if t.tag.endswith('text')]
missing = [label for label in sys.argv[2:] if label not in texts]
if missing:
    sys.exit('missing ' + ', '.join(missing))
PY
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }

"$sim" --duration 0 --sample 1000 >"$tmp/one" || { echo "FAIL: the simulator ran"; exit 1; }
header=$(head -1 "$tmp/one")
row=$(sed -n 2p "$tmp/one" | cut -d, -f2-)
rows() {  # file t_ms...
  local file=$1
  shift
  echo "$header" >"$file"
  for t in "$@"; do echo "$t,$row" >>"$file"; done
}

# Two rows, or one, at times up to 2^64 - 1 ms: each an SVG of a few hundred kilobytes with
# round ticks of the span (at the clock's end, exact to the second).
top=18446744073709551615
cases=(
  "$top|213503982334 d 14 h 25 min 51 s"
  "18446744073709551000|213503982334 d 14 h 25 min 51 s"
  "18446744073709531615 $top|213503982334 d 14 h 25 min 40 s|213503982334 d 14 h 25 min 50 s"
  "0 1000000000000000|0 d|10000000 d"
  "0 315000000000000|0 d|3000000 d"
  "0 $top|0 d|200000000000 d"
)
for spec in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$spec"
  # shellcheck disable=SC2086
  rows "$tmp/in.csv" ${parts[0]}
  rm -f "$tmp/out.svg"
  timeout 120 "$plot" -o "$tmp/out.svg" "$tmp/in.csv" 2>"$tmp/err"; rc=$?
  check "rows at ${parts[0]}: exit 0 (rc $rc: $(cat "$tmp/err"))" '[ $rc -eq 0 ]'
  [ -e "$tmp/out.svg" ] || continue
  check "rows at ${parts[0]}: an SVG under 2 MB ($(size "$tmp/out.svg") bytes)" \
    '[ "$(size "$tmp/out.svg")" -lt 2000000 ]'
  check "rows at ${parts[0]}: labels ${parts[*]:1}" 'svg_has "$tmp/out.svg" "${parts[@]:1}"'
done
rows "$tmp/in.csv" 0 315000000000000
timeout 120 "$plot" -o "$tmp/out.png" "$tmp/in.csv"; rc=$?
check "rows at 0 and 3.15e14 ms: a PNG, exit 0" '[ $rc -eq 0 ] && [ -s "$tmp/out.png" ]'

# A target that is a number and not one by turns at every row, and a failed run at every other,
# over as many rows as the widest page has pixels: at most 2 KB of SVG a pixel column.
"$sim" --duration 0 --sample 1000 --targets >"$tmp/one"
awk -F, -v OFS=, 'NR == 1 { print; next }
  { for (i = 0; i < 8000; i++) {
      $1 = i * 1000; $6 = (i % 13) / 10; $22 = i % 2 ? "bad" : ""
      $23 = $24 = $25 = i % 2 ? "abc" : 20 + i % 7; print } }' "$tmp/one" >"$tmp/flicker.csv"
timeout 120 "$plot" --width 8000 -o "$tmp/flicker.svg" "$tmp/flicker.csv" 2>"$tmp/err"; rc=$?
check "a flickering target: exit 0 (rc $rc: $(cat "$tmp/err"))" '[ $rc -eq 0 ]'
check "a flickering target: an SVG under 16 MB ($(size "$tmp/flicker.svg") bytes)" \
  '[ -s "$tmp/flicker.svg" ] && [ "$(size "$tmp/flicker.svg")" -lt 16000000 ]'

exit $fail
