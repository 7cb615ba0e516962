#!/usr/bin/env bash
# Experiments on the window's plant: a lesson (--lesson) switches a stuck valve and a sensor bias
# at their times while the operator screen stays as it is, and the trend windows show the faults
# as bands, the lesson's events by name and what the controller saw; a lesson that cannot be run
# is refused before any window with one line naming its place; an instructor's coils (with
# --instructor) switch faults over Modbus; a client drives branch 2's valve (with
# --external-control), a PI of docs/examples among them, and gives it back; without the options
# those addresses answer as the plant's own map does. Only 127.0.0.1 is used.
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/modbus_lib.sh"
e2e_init experiments_window "$1"
sim=$2
examples=$(cd "$here/../../docs/examples" && pwd)
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit "$E2E_SKIP"
fi
e2e_start_x

wait_window() {
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    TREND=$(e2e_window_titled "$1" "$2") && return 0
    sleep 0.1
  done
  return 1
}
# Pixels of a fault's band (a light yellow) in a window.
band_pixels() {
  local x y w h
  read -r x y w h <<<"$(e2e_geometry "$2")"
  e2e_count_rgb "$1" "$x" "$y" "$w" "$h" 'r > 235 && g > 225 && b < 200 && b > 120'
}
py() { timeout 60 "$MODBUS_PYTHON" - "$port" "$@"; }

# --- a lesson that cannot be run: refused before anything shows ---
printf 'title = "x"\n[[events]]\nat = "0:01"\nbranch = 4\nvalve_stuck = "on"\n' >"$E2E_TMP/bad.toml"
env -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 HOME="$E2E_TMP/home" timeout 20 "$E2E_PROGRAM" \
  --lesson "$E2E_TMP/bad.toml" >"$E2E_TMP/bad.out" 2>"$E2E_TMP/bad.err"
rc=$?
e2e_expect "a bad lesson exits 2 with one line naming its place ($(cat "$E2E_TMP/bad.err"))" \
  bash -c "[ $rc -eq 2 ] && [ \$(wc -l <'$E2E_TMP/bad.err') -eq 1 ] &&
           grep -q 'bad.toml:4:' '$E2E_TMP/bad.err' && [ ! -s '$E2E_TMP/bad.out' ]"
e2e_expect "and no window showed" [ -z "$(xdotool search --onlyvisible --name "$E2E_TITLE" 2>/dev/null)" ]

# --- a lesson on the wall clock, with an instructor and outside control ---
cat >"$E2E_TMP/lekce.toml" <<'EOF'
title = "Zkouška"
[targets]
1 = "24"
[[events]]
at = "0:02"
branch = 1
valve_stuck = "on"
[[events]]
at = "0:03"
branch = 3
sensor_bias = 2
[[events]]
at = "0:04"
branch = 1
target = "25"
EOF
port=$(modbus_free_port)
journal="$E2E_TMP/lekce.jsonl"
e2e_start_app A --lesson "$E2E_TMP/lekce.toml" --modbus "127.0.0.1:$port" --instructor \
  --external-control --journal "$journal"
sleep 6
out=$(py <<'PY'
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
coils = c.read_coils(0, 18, slave=1).bits
bias = c.read_holding_registers(23, 3, slave=1).registers
opening = c.read_input_registers(0, 1, slave=1).registers[0]
print(int(coils[12]), int(coils[5]), bias[2], opening)
PY
)
read -r stuck biased magnitude stuck_at <<<"$out"
e2e_expect "the lesson's faults are on, as the instructor's coils read them ($out)" \
  [ "$stuck$biased$magnitude" = "11200" ]
sleep 3
e2e_expect "branch 1's valve stays stuck at $stuck_at % though its target went up" \
  [ "$(modbus_probe read "$port" ir 0 1)" = "$stuck_at" ]
e2e_expect "the lesson's target is the edit's: $(modbus_probe read "$port" hr 0 1)" \
  [ "$(modbus_probe read "$port" hr 0 1)" = 250 ]

# The trend window of branch 1 (F2 in the first edit, which has the focus) shows the band.
e2e_key F2
e2e_check "F2 opens the trend of branch 1" wait_window "$A_PID" "Průběh – větev 1"
sleep 2
shot=$(e2e_shot lesson-trend)
cp "$shot" "$E2E_TMP/evidence/lesson-trend.png" 2>/dev/null
e2e_expect "it shows the stuck valve's band ($(band_pixels "$shot" "$TREND") pixels)" \
  [ "$(band_pixels "$shot" "$TREND")" -gt 100 ]

# The instructor switches the stuck valve off, over Modbus; a magnitude out of range is refused.
out=$(py <<'PY'
import sys, time
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
assert not c.write_coil(12, False, slave=1).isError()
bad = c.write_register(23, 5000, slave=1).exception_code
before = c.read_input_registers(0, 1, slave=1).registers[0]
time.sleep(3)
after = c.read_input_registers(0, 1, slave=1).registers[0]
print(bad, before, after)
PY
)
read -r bad before after <<<"$out"
e2e_expect "a magnitude out of range is exception 3 ($out)" [ "$bad" = 3 ]
e2e_expect "freed, branch 1's valve moves again ($before -> $after %)" [ "$after" -gt "$before" ]

# A client drives branch 2's valve, then stops; the watchdog gives it back.
out=$(py <<'PY'
import sys, time
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
assert not c.write_coil(31, True, slave=1).isError()
assert not c.write_register(41, 77, slave=1).isError()
time.sleep(1.5)
seen = c.read_input_registers(1, 1, slave=1).registers[0]
period = c.read_input_registers(9, 1, slave=1).registers[0]
time.sleep(1.5)
print(seen, c.read_input_registers(1, 1, slave=1).registers[0], period,
      c.read_input_registers(9, 1, slave=1).registers[0])
PY
)
read -r seen later period later_period <<<"$out"
e2e_expect "branch 2's valve is where the client set it, and stays, its period too ($out)" \
  [ "$seen $later $period" = "77 77 $later_period" ]
shot=$(e2e_shot outside)
e2e_expect "Gauge2 shows it ($(e2e_gauge "$shot" "$A_X" "$A_Y" Gauge2) rows)" \
  [ "$(e2e_gauge "$shot" "$A_X" "$A_Y" Gauge2)" = 18 ]
back() {
  [ "$(timeout 10 "$MODBUS_PYTHON" -c '
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
print(int(c.read_coils(31, 1, slave=1).bits[0]))' "$port" 2>/dev/null)" = 0 ]
}
e2e_expect "10 s after its last write the branch is its controller's again" e2e_wait_for 20 back

# The PI of docs/examples drives branch 2 for a while, then gives it back itself.
timeout 60 "$MODBUS_PYTHON" "$examples/pi_modbus.py" --port "$port" --branch 2 --duration 6 \
  >"$E2E_TMP/pi.out" 2>"$E2E_TMP/pi.err"
e2e_expect "the PI ran without error ($(head -c 200 "$E2E_TMP/pi.err"))" [ ! -s "$E2E_TMP/pi.err" ]
e2e_expect "and gave the branch back" back

e2e_expect "the operator screen shows no report through it all" \
  [ -z "$(e2e_reports "$A_PID")" ]

# The record, every value with the fault columns, is what the journal replays to.
e2e_own_display
xdotool windowactivate --sync "$TREND" 2>/dev/null
e2e_check "the trend window is active" e2e_wait_for 5 e2e_is_active "$TREND"
csv="$E2E_TMP/record.csv"
e2e_key alt+c
trend=$TREND
e2e_check "the save dialog opens" wait_window "$A_PID" "Uložit CSV"
e2e_wait_for 5 e2e_is_active "$TREND"
e2e_key alt+f Down Down
e2e_key alt+s ctrl+a
e2e_type "$csv"
e2e_key Return
e2e_check "the record is saved" e2e_wait_for 10 test -s "$csv"
kill -TERM "$A_PID"
e2e_wait_gone "$A_PID" 10
e2e_expect "the record has the fault columns" \
  bash -c "head -n 1 '$csv' | grep -q ',faults1,faults2,faults3,pump_faults,seen1,seen2,seen3\$'"
"$sim" --replay "$journal" --sample 1000 --targets --faults >"$E2E_TMP/replay.csv"
same() {
  /usr/bin/python3 - "$csv" "$E2E_TMP/replay.csv" <<'PY'
import csv, sys
record = list(csv.reader(open(sys.argv[1], newline="")))
replay = {r[0]: r for r in list(csv.reader(open(sys.argv[2], newline="")))[1:]}
for line, r in enumerate(record[1:], 2):
    if replay.get(r[0]) != r:
        sys.exit("line %d: %s / %s" % (line, r, replay.get(r[0])))
print("%d rows alike" % (len(record) - 1))
PY
}
e2e_expect "the session's journal replays to the record, faults and all ($(same 2>&1 | tail -c 300))" same

# --- without the options: the plant's own map ---
port=$(modbus_free_port)
e2e_start_app B --modbus "127.0.0.1:$port"
out=$(py <<'PY'
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1])); c.connect()
codes = [c.read_coils(0, 1, slave=1), c.write_coil(12, True, slave=1),
         c.read_holding_registers(20, 1, slave=1), c.write_register(41, 5, slave=1)]
print(" ".join(str(getattr(r, "exception_code", "none")) for r in codes))
PY
)
e2e_expect "without --instructor or --external-control: coils exception 1, their registers 2 ($out)" \
  [ "$out" = "1 1 2 2" ]
kill -TERM "$B_PID"
e2e_wait_gone "$B_PID" 10

e2e_finish
