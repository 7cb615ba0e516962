#!/usr/bin/env bash
# The simulator in real time, through the real binary: its rows, its end by time and by signal,
# its failures, and that it opens no socket unless asked to.
set -u
sim=$1
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# waits up to 10 s for FILE to hold at least N lines
wait_lines() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The plant's runs, in real time: each task keeps its period (a late run may drop a missed
# period, never add one). At 4 x, 20 s of plant time take 5 s.
"$sim" --realtime --speed 4 --duration 20 --target 1=22 --at 6000:2=abc --at 12000:2=21 \
  >"$tmp/rt.csv" 2>"$tmp/err"
rc=$?
"$sim" --duration 20 >"$tmp/virtual.csv"
check "a timed real-time run exits 0" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
check "the same header" '[ "$(head -1 "$tmp/rt.csv")" = "$(head -1 "$tmp/virtual.csv")" ]'
check "the runs due at the end are made, and none after it" \
  '[ "$(awk -F, '"'"'$2 == "Timer4" {n++} END {print n}'"'"' "$tmp/rt.csv")" -ge 9 ] &&
   [ "$(tail -1 "$tmp/rt.csv" | cut -d, -f1)" -lt 20500 ]'
# A run of a task follows its previous run within two of the periods that run left (the
# interval columns after it), and the first runs come within two periods of the start.
pace=$(awk -F, 'NR > 1 {
    i = substr($2, 6) + 0; p = (i <= 3) ? $(11 + i) : (i == 4 ? 2000 : 1000)
    if (i in last) { if ($1 - last[i] > 2 * period[i]) bad++ }
    else if ($1 > 2 * p) bad++
    last[i] = $1; period[i] = p; n[i]++
  } END { print bad + 0, n[4] + 0, n[5] + 0 }' "$tmp/rt.csv")
read -r bad runs4 runs5 <<<"$pace"
check "every task keeps its period ($bad off)" '[ "$bad" -eq 0 ]'
check "the temperature model ran up to 10 times ($runs4)" '[ "$runs4" -ge 8 ] && [ "$runs4" -le 10 ]'
check "the pump staging ran up to 20 times ($runs5)" '[ "$runs5" -ge 18 ] && [ "$runs5" -le 20 ]'
check "the failed runs of branch 2 carry the report" \
  'grep -q "^[0-9]*,Timer2,.*'"'"'abc'"'"' is not a valid floating point value" "$tmp/rt.csv"'
check "the target fixed at 12 s ends the reports" \
  '! awk -F, '"'"'NR > 1 && $1 > 14000 && $2 == "Timer2" && $22 != ""'"'"' "$tmp/rt.csv" | grep -q . &&
   awk -F, '"'"'NR > 1 && $1 > 14000 && $2 == "Timer2"'"'"' "$tmp/rt.csv" | grep -q .'

# Samples at their multiples of plant time, rows as they happen.
"$sim" --realtime --speed 20 --duration 2 --sample 500 --format jsonl >"$tmp/sampled" 2>"$tmp/err"
rc=$?
check "sampled rows at 0, 500, ... 2000" \
  '[ $rc -eq 0 ] && [ "$(grep -o "\"t_ms\":[0-9]*" "$tmp/sampled" | tr "\n" " ")" = "\"t_ms\":0 \"t_ms\":500 \"t_ms\":1000 \"t_ms\":1500 \"t_ms\":2000 " ]'

# Without --duration there is no end; SIGTERM and SIGINT end the run with 0, the last row whole.
for sig in TERM INT; do
  "$sim" --realtime --speed 50 --targets >"$tmp/$sig.csv" 2>"$tmp/$sig.err" &
  pid=$!
  pids+=("$pid")
  wait_lines "$tmp/$sig.csv" 40
  check "SIG$sig: still running after many rows" 'kill -0 $pid 2>/dev/null'
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  check "SIG$sig ends the run with 0 ($rc)" '[ $rc -eq 0 ] && [ ! -s "$tmp/$sig.err" ]'
  check "SIG$sig: the output ends with a whole row" \
    '[ "$(tail -c 1 "$tmp/$sig.csv" | od -An -c | tr -d " ")" = "\n" ] && [ "$(tail -1 "$tmp/$sig.csv" | awk -F, "{print NF}")" -eq 25 ]'
done

# No socket without --modbus.
"$sim" --realtime >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
sleep 0.5
sockets=$(find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | wc -l)
check "no socket without --modbus ($sockets)" '[ -d /proc/$pid ] && [ "$sockets" -eq 0 ]'
kill -TERM "$pid"
wait "$pid"

# An address that cannot be had: one line naming it and why, exit 1, no output.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
sys.stdout.write("ready\n"); sys.stdout.flush(); time.sleep(30)' "$port" >"$tmp/holder" &
holder=$!
pids+=("$holder")
wait_lines "$tmp/holder" 1
"$sim" --realtime --modbus "$port" >"$tmp/out" 2>"$tmp/err"
rc=$?
check "a port in use exits 1" '[ $rc -eq 1 ]'
check "a port in use prints nothing on stdout" '[ ! -s "$tmp/out" ]'
check "a port in use is one line naming address and reason" \
  '[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "127.0.0.1:$port: Address already in use" "$tmp/err"'
kill "$holder"

# A reader that goes away ends the run quietly with 1.
"$sim" --realtime --speed 100 2>"$tmp/err" | head -3 >/dev/null
rc=${PIPESTATUS[0]}
check "a closed pipe ends the run with 1, quietly" '[ $rc -eq 1 ] && [ ! -s "$tmp/err" ]'

if [ $fail -eq 0 ]; then echo "sim real time: all checks passed"; fi
exit $fail
