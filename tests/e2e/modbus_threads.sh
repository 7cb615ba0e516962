#!/usr/bin/env bash
# The headless plant's server when the system refuses it threads: without room for the thread
# that accepts, the start is refused with one line; with the simulator's address space set too
# small for another thread's stack while it runs, a new connection is refused and closed, the
# connection already served goes on, stderr says so once for the run of refusals, and
# connections are served again once the limit is lifted. Only 127.0.0.1 is used.
set -u -o pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/modbus_lib.sh"
sim=$1
if [[ ${E2E_SANITIZED:-0} == 1 ]]; then
  # The sanitizers' shadow memory leaves no address-space limit meaningful.
  echo "SKIP: no address-space limit under the sanitizers" >&2
  exit 77
fi
if ! "$MODBUS_PYTHON" -c 'import pymodbus.client' 2>/dev/null; then
  echo "SKIP: python3-pymodbus is needed (scripts/install-deps.sh)" >&2
  exit 77
fi

fail=0
log() { printf '%s [modbus_threads] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*" >&2; }
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then log "ok: $what"; else log "FAIL: $what"; fail=1; fi
}
tmp=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null
  if ((fail)); then
    mkdir -p "${E2E_SHOTS_DIR:-$PWD/e2e-shots}/modbus_threads"
    cp "$tmp"/* "${E2E_SHOTS_DIR:-$PWD/e2e-shots}/modbus_threads/" 2>/dev/null
    log "evidence in ${E2E_SHOTS_DIR:-$PWD/e2e-shots}/modbus_threads"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# With no room for even the thread that accepts: refused at the start like an address that cannot
# be had, one line and exit code 1, before any row. The room: what the simulator takes without
# Modbus, and 4 MiB more, half a thread's stack.
(ulimit -s 8192 && exec "$sim" --realtime) >/dev/null 2>&1 &
bare=$!
sleep 0.3
room=$(awk '/^VmSize:/ {print $2 + 4096}' "/proc/$bare/status")
kill -TERM "$bare"
wait "$bare"
port=$(modbus_free_port)
(ulimit -s 8192 && ulimit -v "$room" && exec "$sim" --realtime --modbus "127.0.0.1:$port") \
  >"$tmp/refused.out" 2>"$tmp/refused.err"
rc=$?
check "no thread to serve with: exit 1 ($rc), one line naming it: $(cat "$tmp/refused.err")" \
  test "$rc" -eq 1 -a "$(wc -l <"$tmp/refused.err")" -eq 1 -a ! -s "$tmp/refused.out"
check "the line says why" grep -q "^jtx-topeni-sim: cannot serve on 127.0.0.1:$port: the system refused to start a thread (.*)$" "$tmp/refused.err"

# No client before the probe's: a thread that has ended would leave its stack for the next.
# Threads' stacks of a known size, whatever the caller's limit.
started=0
for ((attempt = 0; attempt < 5 && !started; attempt++)); do
  port=$(modbus_free_port)
  (ulimit -s 8192 && exec "$sim" --realtime --modbus "127.0.0.1:$port") >"$tmp/rows" 2>"$tmp/err" &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -s "$tmp/err" ] && break
    [ "$(wc -l <"$tmp/rows")" -ge 2 ] && { started=1; break; }
    sleep 0.1
  done
  ((started)) && break
  wait "$sim_pid" 2>/dev/null
  sim_pid=
  grep -q "Address already in use" "$tmp/err" || break
done
((started)) || { log "FAIL: the simulator did not start: $(cat "$tmp/err")"; exit 1; }
log "simulator pid $sim_pid on 127.0.0.1:$port"

modbus_probe threads "$port" "$sim_pid" "$tmp/err" >"$tmp/threads"
check "refused while threads cannot be had, served again after: $(tr '\n' ' ' <"$tmp/threads")" \
  test "$(tr '\n' ' ' <"$tmp/threads")" = \
  "existing-served 1 refused 3 existing-still-served 1 said 1 accepted-again 1 refused-again 1 said-again 2 both-served 1 "
check "the line names the reason: $(head -1 "$tmp/err")" \
  grep -q "^jtx-topeni-sim: Modbus: refusing new connections: the system refused to start a thread for one (.*)" "$tmp/err"

# The plant ran on through it all.
before=$(tail -1 "$tmp/rows" | cut -d, -f1)
sleep 1.5
after=$(tail -1 "$tmp/rows" | cut -d, -f1)
check "the rows go on ($before ms, then $after ms)" test "${after:-0}" -gt "${before:-0}"
kill -TERM "$sim_pid"
wait "$sim_pid"
rc=$?
sim_pid=
check "SIGTERM ends it with 0 ($rc)" test "$rc" -eq 0

((fail)) && exit 1
log "all checks passed"
exit 0
