#!/usr/bin/env bash
# jtx-topeni-measure's command-line contract, through the real binaries: help and version, a
# pipe, a reader that stops reading, and the README's worked example as the program prints it.
set -u
measure=$(realpath "$1")
sim=$(realpath "$2")
readme=$3
version=$4
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for help in --help -h; do
  "$measure" $help >"$tmp/out" 2>"$tmp/err"; rc=$?
  check "$help exits 0 and prints nothing on stderr" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
  for option in "--format table|csv|json" "--label TEXT" "--branch N" "--tolerance DEGREES" \
                "--decimal-separator C" "--version"; do
    check "$help names $option" 'grep -qF -- "  $option" "$tmp/out"'
  done
done
check "--version names the project's version" \
  '[ "$("$measure" --version)" = "jtx-topeni-measure $version" ]'

# From a pipe as from a file.
"$sim" --duration 900 --sample 1000 --targets --at 300000:1=23 >"$tmp/run.csv"
"$sim" --duration 900 --sample 1000 --targets --at 300000:1=23 |
  "$measure" --label run --format csv >"$tmp/piped" 2>"$tmp/err"; rc=$?
check "a pipe is measured" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
"$measure" --label run --format csv "$tmp/run.csv" >"$tmp/filed"
check "a pipe measures as the file" 'cmp -s "$tmp/piped" "$tmp/filed"'

# A reader that stops reading ends the program quietly, with 1.
args=(--duration 3000 --sample 1000 --targets)
for s in $(seq 2 2 2998); do args+=(--at "$((s * 1000)):1=$((20 + s % 5))"); done
"$sim" "${args[@]}" >"$tmp/steps.csv"
"$measure" "$tmp/steps.csv" 2>"$tmp/err" | head -1 >/dev/null
rc=${PIPESTATUS[0]}
check "a closed pipe exits 1 ($rc)" '[ $rc -eq 1 ]'
check "a closed pipe prints nothing ($(head -c 200 "$tmp/err"))" '[ ! -s "$tmp/err" ]'

# A lesson's run with the faults columns: the span after 10:00, when the cold snap comes with the
# step, names it; the span before names nothing, and so does the run without the columns.
lesson="$(dirname "$readme")/docs/lessons/studena-fronta.toml"
"$sim" --lesson "$lesson" --sample 1000 --targets --faults --at 600000:1=24 >"$tmp/front.csv"
"$measure" --format csv --label front "$tmp/front.csv" >"$tmp/front" 2>"$tmp/err"; rc=$?
check "a run with the faults columns is measured ($(cat "$tmp/err"))" '[ $rc -eq 0 ]'
check "the span after 10:00 names heat_load=-0.05 ($(grep ',branch1,2,faults,' "$tmp/front"))" \
  'grep -qx "front,branch1,2,faults,heat_load=-0.05," "$tmp/front"'
check "the span before names nothing ($(grep ',branch1,1,faults,' "$tmp/front"))" \
  'grep -qx "front,branch1,1,faults,," "$tmp/front"'
check "branch 2 had no fault ($(grep ',branch2,,faults,' "$tmp/front"))" \
  'grep -qx "front,branch2,,faults,," "$tmp/front"'
"$sim" --lesson "$lesson" --sample 1000 --targets --at 600000:1=24 |
  "$measure" --format csv --label front >"$tmp/front-plain"
check "without the columns no span names a fault" \
  '! grep -q ",faults,[^,]" "$tmp/front-plain"'

# The README's worked example: the step's span as the program prints it.
command=$(sed -n 's/^jtx-topeni-sim \(--duration 3600 .*\) > step.csv$/\1/p' "$readme")
check "the README has the worked example's command" '[ -n "$command" ]'
# shellcheck disable=SC2086
"$sim" $command >"$tmp/step.csv"
# As the README runs it: the column as wide as its label.
(cd "$tmp" && "$measure" --branch 1 step.csv) | sed -n '/^Branch 1, span 2$/,$p' >"$tmp/span"
awk '/^Branch 1, span 2$/ { on = 1 } on && /^```$/ { exit } on' "$readme" >"$tmp/readme-span"
check "the README's span of the step is what the program prints" \
  'diff "$tmp/readme-span" "$tmp/span" >&2'

exit $fail
