#!/usr/bin/env bash
# The start-up under scarce resources, and quit signals before the event loop runs: a quit signal
# while the program still waits for its X server ends it at once with 0; a system that refuses
# threads (too few processes allowed, or no address space for a thread's stack) ends the start-up
# with 1 and one line on stderr instead of a hang; a window whose backing store cannot be had for
# want of memory does not crash the program, and SIGTERM still ends it with 0.
#
# As root the process limit is tried under a user id that runs nothing else (setpriv); as anyone
# else under the caller's own id. The address-space parts are left out of sanitizer builds
# (E2E_SANITIZED=1), whose shadow memory needs more address space than any limit leaves.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init scarce "$1"
for tool in prlimit python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit $E2E_SKIP; }
done
if ((EUID == 0)) && ! command -v setpriv >/dev/null 2>&1; then
  echo "SKIP: setpriv is not installed (util-linux)" >&2
  exit $E2E_SKIP
fi
# A screen whose backing store is a sizeable allocation of its own (64 MB).
E2E_SCREEN=4096x4096x24
e2e_start_x

# The signal's bit in /proc/PID/status: the program has its handler for it.
catches() {  # pid signal-number
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (((16#$mask >> ($2 - 1)) & 1))
}

# --- a quit signal during the start-up ---
# An X server that takes the connection and never answers keeps the program in its start-up.
silent_display() {
  local n
  for ((n = 900; n < 1000; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    python3 - "$n" "$E2E_TMP/silent-$n" <<'EOF' &
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.bind("\0/tmp/.X11-unix/X" + sys.argv[1])  # the abstract name libxcb tries first
except OSError:
    sys.exit(1)
s.listen(8)
open(sys.argv[2], "w").close()
held = []
while True:
    held.append(s.accept()[0])
EOF
    local pid=$!
    E2E_PIDS+=("$pid")
    e2e_wait_for 5 test -e "$E2E_TMP/silent-$n" && { SILENT_DISPLAY=$n; return 0; }
    kill "$pid" 2>/dev/null
  done
  return 1
}
e2e_check "a silent X server listens" silent_display
for sig in TERM:15 HUP:1 INT:2; do
  name=${sig%:*} number=${sig#*:}
  DISPLAY=":$SILENT_DISPLAY" e2e_launch "S$name"
  pid_var="S${name}_PID"
  pid=${!pid_var}
  if ! e2e_wait_for 10 catches "$pid" "$number"; then
    e2e_soft_fail "while it waits for the X server the program takes SIG$name"
    kill -KILL "$pid" 2>/dev/null
    continue
  fi
  sleep 0.2
  e2e_expect "it is still starting" kill -0 "$pid"
  kill "-$name" "$pid"
  e2e_exit_code "$pid" 10
  e2e_expect "SIG$name during the start-up ends the program at once with 0 (got $E2E_RC)" \
    [ "$E2E_RC" = 0 ]
done

# --- threads refused ---
refused_line='cannot start: the system refused to start a thread'
# refused NAME WRAPPER...: the program under the wrapper must end with 1 and the line.
refused() {
  local name=$1
  shift
  e2e_launch "$name" "$@"
  local pid_var="${name}_PID"
  local pid=${!pid_var} log="$E2E_TMP/app-$name.log"
  e2e_exit_code "$pid" 30
  if [[ $E2E_RC == timeout ]]; then
    e2e_soft_fail "$name: the start-up hangs"
    kill -KILL "$pid" 2>/dev/null
    return
  fi
  e2e_expect "$name: the start-up ends with 1 (got $E2E_RC)" [ "$E2E_RC" = 1 ]
  e2e_expect "$name: one line says why ($(grep -c "$refused_line" "$log") found)" \
    [ "$(grep -c "$refused_line" "$log")" -eq 1 ]
  e2e_log "$name: $(grep "$refused_line" "$log")"
}

if ((EUID == 0)); then
  # A user id that runs nothing, so that the limit counts this program's threads alone, and a
  # copy of the program it may run.
  uid=""
  for ((u = 61000 + RANDOM % 3000, i = 0; i < 50; u++, i++)); do
    getent passwd "$u" >/dev/null || [[ -n $(ps -o pid= -U "$u" 2>/dev/null) ]] || { uid=$u; break; }
  done
  [[ -n $uid ]] || e2e_fail "no free user id for the process limit"
  chmod 711 "$E2E_TMP"
  pub="$E2E_TMP/pub"
  mkdir -m 755 "$pub"
  cp "$E2E_PROGRAM" "$pub/program"
  mkdir -m 700 "$pub/home" "$pub/runtime"
  chown "$uid:$uid" "$pub/home" "$pub/runtime"
  program=$E2E_PROGRAM
  E2E_PROGRAM="$pub/program" E2E_APP_HOME="$pub/home" E2E_APP_RUNTIME="$pub/runtime"
  as_user=(setpriv "--reuid=$uid" "--regid=$uid" --clear-groups)
  # One thread allowed: the window system's event thread is refused; two: the thread of the
  # accessibility bridge, which Qt would wait for.
  refused processes1 "${as_user[@]}" prlimit --nproc=1 --
  refused processes2 "${as_user[@]}" prlimit --nproc=2 --
  E2E_PROGRAM=$program
  unset E2E_APP_HOME E2E_APP_RUNTIME
else
  # The caller runs more than one process already: no thread can be started.
  refused processes1 prlimit --nproc=1 --
fi

if [[ ${E2E_SANITIZED:-0} == 1 ]]; then
  e2e_log "sanitizer build: the address-space parts are left out"
else
  # Every thread wants a 4 GiB stack, and the address space allows 2 GiB in all.
  refused address_space prlimit --stack=$((4 << 30)) --as=$((2 << 30)) --

  # --- the window's backing store cannot be had ---
  # One malloc arena: the threads' own arenas, reserved when they first allocate, would make the
  # address space in use differ from run to run by far more than the margin below.
  export GLIBC_TUNABLES=glibc.malloc.arena_max=1
  e2e_start_app A
  peak=$(awk '/^VmPeak:/ {print $2}' "/proc/$A_PID/status")
  e2e_log "address space of a normal run: $peak kB"
  # What each run had mapped, for a failure's evidence.
  cp "/proc/$A_PID/maps" "$E2E_TMP/evidence/maps-normal.txt" 2>/dev/null
  e2e_own_display
  wmctrl -i -c "$A_WIN"
  e2e_exit_code "$A_PID" 30
  e2e_check "the normal run ends with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
  # The mappings of 8 MB or more in a copy of /proc/PID/maps, largest first, on one line.
  big_maps() {
    python3 - "$1" <<'EOF'
import sys
rows = []
for line in open(sys.argv[1]):
    f = line.split()
    lo, hi = (int(x, 16) for x in f[0].split("-"))
    if hi - lo >= 8 << 20:
        rows.append((hi - lo, f[5] if len(f) > 5 else "anonymous"))
print("; ".join(f"{n >> 10} kB {name}" for n, name in sorted(rows, reverse=True)))
EOF
  }
  # 32 MB less: enough for all but the 64 MB backing store of the maximized window. The address
  # space of the normal run is only a first guess: its start-up may have reserved more than later
  # ones (a loaded machine's, seen 80 MB more). Where a limit left room for the backing store
  # after all, the next one is 32 MB below what that run itself used, which the run with the
  # backing store had to stay under.
  window_up() { B_WIN=$(e2e_main_window "$B_PID"); [[ -n $B_WIN ]] || ! kill -0 "$B_PID" 2>/dev/null; }
  room=$peak
  for ((try = 1; try <= 4; try++)); do
    limit=$((room - 32 * 1024))
    e2e_launch B prlimit --as=$((limit * 1024)) --
    B_WIN=''
    e2e_wait_for 40 window_up
    if [[ -z $B_WIN ]]; then
      e2e_exit_code "$B_PID" 1
      e2e_soft_fail "without its backing store the program shows its window (it ended: $E2E_RC; a limit of $limit kB)"
      break
    fi
    e2e_wait_for 20 e2e_is_maximized "$B_WIN" || e2e_soft_fail "the window is not maximized"
    sleep 3
    # Whether the image was to be shared with the X server or kept in the process.
    taken=0
    grep -q -e "failed to mmap segment" -e "Paint device returned engine == 0" "$E2E_TMP/app-B.log" &&
      taken=1
    used=$(awk '/^VmPeak:/ {print $2}' "/proc/$B_PID/status" 2>/dev/null)
    cp "/proc/$B_PID/maps" "$E2E_TMP/evidence/maps-limited-$try.txt" 2>/dev/null
    if ((taken || try == 4)) || [[ -z $used ]]; then
      e2e_expect "without a backing store for its window the program runs on (a limit of $limit kB)" \
        kill -0 "$B_PID"
      if ((!taken)) && [[ -n $used ]]; then
        e2e_soft_fail "the limit did not take the backing store away: the check tested nothing (the last run used $used kB)"
        e2e_log "large mappings of the normal run: $(big_maps "$E2E_TMP/evidence/maps-normal.txt")"
        e2e_log "large mappings of the last limited run: $(big_maps "$E2E_TMP/evidence/maps-limited-$try.txt")"
      fi
      kill -TERM "$B_PID"
      e2e_exit_code "$B_PID" 30
      e2e_expect "SIGTERM ends it with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
      break
    fi
    e2e_log "a limit of $limit kB left room for the backing store (the run used $used kB): a tighter one"
    kill -TERM "$B_PID"
    e2e_exit_code "$B_PID" 30
    room=$used
  done
fi
e2e_finish
