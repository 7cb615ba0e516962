#!/usr/bin/env bash
# The idle limit of the plant's Modbus server, at its real length: a connection that sends
# nothing is closed after 60 s, one that asks now and then stays. A minute and more of waiting,
# so it runs with the long checks.
set -u -o pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/modbus_lib.sh"
sim=$1
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit 77
fi
log() { printf '%s [modbus_idle] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*" >&2; }
port=$(modbus_free_port)
"$sim" --realtime --modbus "127.0.0.1:$port" >/dev/null &
sim_pid=$!
trap 'kill -TERM $sim_pid 2>/dev/null; wait $sim_pid' EXIT
sleep 0.5

modbus_probe idle "$port" >"${TMPDIR:-/tmp}/modbus-idle.$$" &
idle=$!
# Meanwhile a client that reads every 20 s keeps its connection for 80 s.
kept=$(timeout 120 "$MODBUS_PYTHON" - "$port" <<'PY'
import sys, time
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1]), timeout=3, retries=0)
c.connect()
ok = 0
for _ in range(5):
    r = c.read_input_registers(0, 1, slave=1)
    ok += 0 if r.isError() else 1
    sock = c.socket
    time.sleep(20)
print(ok, int(sock is c.socket))
PY
)
wait "$idle"
closed_after=$(cat "${TMPDIR:-/tmp}/modbus-idle.$$")
rm -f "${TMPDIR:-/tmp}/modbus-idle.$$"
fail=0
if awk "BEGIN { exit !($closed_after >= 59 && $closed_after <= 75) }"; then
  log "ok: an idle connection was closed after $closed_after s"
else
  log "FAIL: an idle connection was closed after $closed_after s, not after 60"
  fail=1
fi
if [ "$kept" = "5 1" ]; then
  log "ok: a connection that asks every 20 s stays open (5 answers on one connection)"
else
  log "FAIL: a connection that asks every 20 s: '$kept' (answers, same connection)"
  fail=1
fi
exit $fail
