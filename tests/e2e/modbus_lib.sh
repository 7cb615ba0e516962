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
