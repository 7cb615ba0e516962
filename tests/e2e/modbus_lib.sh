# Shared by the Modbus checks: a free port on loopback, the probe (pymodbus and raw sockets), and
# the process's sockets. Sourced; bash only.

readonly MODBUS_PROBE="$(dirname "${BASH_SOURCE[0]}")/modbus_probe.py"
readonly MODBUS_PYTHON=/usr/bin/python3

# A port nobody listens on at this moment (another process may take it before us; the callers
# retry when the program says so).
modbus_free_port() {
  "$MODBUS_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

modbus_probe() { timeout 120 "$MODBUS_PYTHON" "$MODBUS_PROBE" "$@"; }

# True when pymodbus (Debian's python3-pymodbus) and mbpoll are there.
modbus_clients_ready() {
  command -v mbpoll >/dev/null 2>&1 && "$MODBUS_PYTHON" -c 'import pymodbus.client' 2>/dev/null
}

# The Internet sockets of PID, as "proto local-address state" lines (hex, as /proc/net has them);
# its Unix sockets (the X connection) are left out.
modbus_inet_sockets() {
  local pid=$1 inodes
  inodes=$(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n' | sort -u)
  [[ -z $inodes ]] && return 0
  local proto
  for proto in tcp tcp6 udp udp6 raw raw6; do
    awk -v proto="$proto" -v list="$(echo $inodes)" '
      BEGIN { n = split(list, a, " "); for (i = 1; i <= n; i++) want[a[i]] = 1 }
      NR > 1 && ($10 in want) { print proto, $2, $4 }' "/proc/$pid/net/$proto" 2>/dev/null
  done
}

# For the checks without a window: `modbus_headless NAME` sets up fail, tmp (a folder removed at
# the end) and pids (ended at the end), log and check, and keeps tmp's files as evidence on failure.
modbus_headless() {
  MODBUS_CHECK=$1
  fail=0
  tmp=$(mktemp -d)
  pids=()
  log() { printf '%s [%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$MODBUS_CHECK" "$*" >&2; }
  check() {  # description, command...
    local what=$1
    shift
    if "$@"; then log "ok: $what"; else log "FAIL: $what"; fail=1; fi
  }
  cleanup() {
    local p evidence=${E2E_SHOTS_DIR:-$PWD/e2e-shots}/$MODBUS_CHECK
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
    sleep 0.2
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    if ((fail)); then
      mkdir -p "$evidence"
      cp "$tmp"/* "$evidence/" 2>/dev/null
      log "evidence in $evidence"
    fi
    rm -rf "$tmp"
  }
  trap cleanup EXIT
}

# modbus_start_sim ROWS LINES OPTIONS...: starts "$sim" in real time on a free loopback port with
# OPTIONS, its rows into ROWS; waits until ROWS has LINES lines, trying another port while the one
# chosen was taken meanwhile. Sets port and sim_pid (also in pids); exits the check on failure.
modbus_start_sim() {
  local rows=$1 lines=$2 attempt
  shift 2
  for ((attempt = 0; attempt < 5; attempt++)); do
    port=$(modbus_free_port)
    "$sim" --realtime --modbus "127.0.0.1:$port" "$@" >"$rows" 2>"$tmp/sim.err" &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 50); do
      grep -q . "$tmp/sim.err" && break
      [ "$(wc -l <"$rows")" -ge "$lines" ] && return 0
      sleep 0.1
    done
    wait "$sim_pid" 2>/dev/null
    grep -q "Address already in use" "$tmp/sim.err" || break
  done
  log "FAIL: the simulator did not start: $(cat "$tmp/sim.err")"
  exit 1
}
