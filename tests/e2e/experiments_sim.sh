#!/usr/bin/env bash
# The headless plant in real time with an instructor and outside control, reached by clients we
# did not write (mbpoll and pymodbus): the instructor's coils and magnitudes switch faults whose
# effect shows in the registers and the rows; a PI controller of docs/examples drives branch 2 to
# its target over Modbus; without --instructor and --external-control those addresses answer as
# the plant's own map does. Only 127.0.0.1 is used.
set -u -o pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/modbus_lib.sh"
sim=$1
examples=$(cd "$here/../../docs/examples" && pwd)
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit 77
fi

modbus_headless experiments_sim

start_sim() {  # rows file, options...
  modbus_start_sim "$1" 2 "${@:2}"
}
mb() {  # options..., then -- and the values to write
  local options=() 
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  timeout 10 mbpoll -m tcp -p "$port" -a 1 -1 -q "${options[@]}" 127.0.0.1 "$@" 2>&1
}
py() { timeout 60 "$MODBUS_PYTHON" - "$port" "$@"; }

# --- without them: the plant's own map ---
start_sim "$tmp/plain.csv" --faults
out=$(py <<'PY'
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
codes = [c.read_coils(0, 1, slave=1), c.write_coil(12, True, slave=1),
         c.read_holding_registers(20, 1, slave=1), c.write_register(40, 5, slave=1)]
print(" ".join(str(getattr(r, "exception_code", "none")) for r in codes))
PY
)
check "without --instructor or --external-control: coils exception 1, their registers 2 ($out)" \
  test "$out" = "1 1 2 2"
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null

# --- an instructor: a stuck valve and a cold snap, switched by mbpoll and pymodbus ---
start_sim "$tmp/instructor.csv" --speed 20 --instructor --faults --targets --sample 1000 \
  --target 1=25 --target 3=22 --journal "$tmp/instructor.jsonl"
# mbpoll: coil 12 (valve_stuck of branch 1) on; its reference numbers start at 1.
mb -t 0 -r 13 -- 1 >"$tmp/mbpoll.out"
check "mbpoll switches the stuck valve on ($(tail -1 "$tmp/mbpoll.out"))" grep -q "Written 1 references" "$tmp/mbpoll.out"
out=$(py <<'PY'
import sys, time
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
# A cold snap on branch 3: -0.2 degC/s (thousandths as int16), then on.
assert not c.write_register(22, 0x10000 - 200, slave=1).isError()
assert not c.write_coil(2, True, slave=1).isError()
bad = c.write_register(22, 5000, slave=1).exception_code  # 5 degC/s: out of its range
coils = c.read_coils(0, 18, slave=1).bits[:18]
mags = c.read_holding_registers(20, 3, slave=1).registers
opening = c.read_input_registers(0, 1, slave=1).registers[0]
time.sleep(3)
after = c.read_input_registers(0, 1, slave=1).registers[0]
print(bad, int(coils[12]), int(coils[2]), mags[2], opening, after)
PY
)
read -r bad stuck cold magnitude opening after <<<"$out"
check "a magnitude out of range is exception 3 ($out)" test "$bad" = 3
check "the coils read back as switched ($out)" test "$stuck$cold" = 11
check "the magnitude reads back ($magnitude)" test "$magnitude" = $((0x10000 - 200))
check "the stuck valve of branch 1 stays ($opening, $after)" test "$opening" = "$after"
sleep 2
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null
last=$(tail -1 "$tmp/instructor.csv")
check "the rows say what is active ($last)" \
  bash -c "[[ '$last' == *',valve_stuck,,heat_load=-0.2,,'* ]]"
# Branch 3 under a cold snap of -0.2 degC/s needs its valve at 90 % to hold its target.
o3=$(awk -F, 'END { print $5 }' "$tmp/instructor.csv")
check "branch 3's valve opens wide against the cold ($o3)" test "$o3" -gt 60

# --- outside control: the PI of docs/examples drives branch 2 to 23 degC ---
start_sim "$tmp/outside.csv" --speed 20 --external-control --faults --targets --sample 1000 \
  --target 2=23 --journal "$tmp/outside.jsonl"
timeout 120 "$MODBUS_PYTHON" "$examples/pi_modbus.py" --port "$port" --branch 2 --duration 25 \
  2>"$tmp/pi.err"
check "the PI over Modbus ran without error ($(head -c 200 "$tmp/pi.err"))" test ! -s "$tmp/pi.err"
sleep 1
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null
# The last 100 s of plant time while the PI drove branch 2 (speed 20: 5 s of the wall).
near=$(awk -F, '$27 ~ /external/ { t[n++] = 20 + $7 } END {
  if (n < 200) { print "few"; exit }
  bad = 0; for (i = n - 100; i < n; i++) if (t[i] < 22.5 || t[i] > 23.5) bad++; print bad }' \
  "$tmp/outside.csv")
check "branch 2 held at 23 +- 0.5 degC by the PI ($near rows off)" test "$near" = 0
back=$(tail -1 "$tmp/outside.csv" | cut -d, -f27)
check "given back to its own controller at the end ($back)" test -z "$back"
# --- the journals of both sessions: their replays print the very rows, SIGTERM ended them whole ---
for session in instructor outside; do
  "$sim" --replay "$tmp/$session.jsonl" --faults --targets --sample 1000 >"$tmp/$session.replay.csv" \
    2>"$tmp/$session.replay.err"
  check "the replay of the $session session prints its rows ($(cmp "$tmp/$session.csv" "$tmp/$session.replay.csv" 2>&1 | head -c 200))" \
    cmp -s "$tmp/$session.csv" "$tmp/$session.replay.csv"
  check "the $session journal names every client's write" \
    grep -q '"source":"modbus 127.0.0.1:[0-9]*"' "$tmp/$session.jsonl"
  check "the $session journal ends with the end after SIGTERM" \
    bash -c "tail -1 '$tmp/$session.jsonl' | grep -q '\"event\":\"end\"'"
done
check "the watchdog or the PI gave branch 2 back, in the journal" \
  grep -q '"branch":2,"event":"outside","on":false' "$tmp/outside.jsonl"

# Started here, not in the command substitution, so that the end of the check ends it too.
start_sim "$tmp/refuse.csv" --external-control
out=$(py <<'PY'
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
print(c.write_register(41, 50, slave=1).exception_code, c.write_register(41, 101, slave=1).exception_code,
      c.write_coil(0, True, slave=1).exception_code)
PY
)
check "an opening of a branch its controller drives, or 101, is exception 3; the instructor's coil 2 ($out)" \
  test "$out" = "3 3 2"

if ((fail)); then exit 1; fi
log "all checks passed"
