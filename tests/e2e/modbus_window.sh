#!/usr/bin/env bash
# The operator window on the fieldbus, with clients we did not write (mbpoll and pymodbus): no
# socket without --modbus; bad values and an address in use refused before any window; closed
# standard descriptors are /dev/null, never the socket; reads agree with the gauges on the
# screen; a written target is the edit's text and drives its valve; every refusal has its code;
# 16 connections and a newcomer in place of the one idle longest; garbage, a stall and a trickled
# request close only their own connection; and the tasks keep their pace while 8 clients poll or
# write as fast as they can. Only 127.0.0.1 is used.
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/modbus_lib.sh"
e2e_init modbus_window "$1"
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit "$E2E_SKIP"
fi
e2e_start_x

# The program as e2e_start_app runs it, but in the foreground: for the runs that must not start.
run_refused() {  # stderr-file args...
  local err=$1
  shift
  env -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
    timeout 20 "$E2E_PROGRAM" "$@" >"$E2E_TMP/refused.out" 2>"$err"
}

# The last refused run exited with CODE and wrote one line holding TEXT on stderr.
refused_with() {
  [ "$rc" -eq "$1" ] && [ "$(wc -l <"$E2E_TMP/err")" -eq 1 ] && grep -qF -- "$2" "$E2E_TMP/err" &&
    [ ! -s "$E2E_TMP/refused.out" ]
}

# --- refused before anything shows ---
for bad in "--modbus" "--modbus 0" "--modbus 70000" "--modbus=localhost:1502" "--modbus 1.2.3.4:" \
  "--modbus [::1]"; do
  # shellcheck disable=SC2086
  run_refused "$E2E_TMP/err" $bad
  rc=$?
  e2e_expect "'$bad' exits 2 ($rc) with one line on stderr naming --modbus" \
    refused_with 2 "--modbus"
done
run_refused "$E2E_TMP/err" --modbus $'1502\n\e[31m'
e2e_expect "a hostile value is quoted on one printable line: $(cat "$E2E_TMP/err")" \
  grep -qF "'1502\\n\\x1b[31m'" "$E2E_TMP/err"

port=$(modbus_free_port)
"$MODBUS_PYTHON" -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
print("ready", flush=True); time.sleep(60)' "$port" >"$E2E_TMP/holder" &
E2E_PIDS+=("$!")
holder=$!
e2e_wait_for 10 grep -q ready "$E2E_TMP/holder" || e2e_fail "could not hold a port"
windows_before=$(xdotool search --onlyvisible --name "$E2E_TITLE" 2>/dev/null | wc -l)
run_refused "$E2E_TMP/err" --modbus "$port"
rc=$?
e2e_expect "an address in use exits 1 ($rc) with one line naming it and why: $(cat "$E2E_TMP/err")" \
  refused_with 1 "127.0.0.1:$port: Address already in use"
e2e_expect "and no window showed" \
  [ "$(xdotool search --onlyvisible --name "$E2E_TITLE" 2>/dev/null | wc -l)" -eq "$windows_before" ]
kill "$holder" 2>/dev/null

# --- without --modbus no socket, other arguments ignored ---
e2e_start_app A --bogus 1502
e2e_expect "without --modbus no Internet socket ($(modbus_inet_sockets "$A_PID"))" \
  [ -z "$(modbus_inet_sockets "$A_PID")" ]
e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed, it exits with 0 ($E2E_RC)" [ "$E2E_RC" = 0 ]

# --- served, started with standard input and output closed ---
port=$(modbus_free_port)
# A shell closes them and starts the program, which env hands it as $0.
E2E_APP_ENV=(sh -c 'exec "$0" "$@" <&- >&-')
e2e_start_app B --modbus "127.0.0.1:$port"
E2E_APP_ENV=()
e2e_check "closed standard input and output are /dev/null, not the socket ($(readlink "/proc/$B_PID/fd/0"), $(readlink "/proc/$B_PID/fd/1"))" \
  [ "$(readlink "/proc/$B_PID/fd/0")" = /dev/null -a "$(readlink "/proc/$B_PID/fd/1")" = /dev/null ]
e2e_check "one socket, listening on 127.0.0.1:$port ($(modbus_inet_sockets "$B_PID"))" \
  [ "$(modbus_inet_sockets "$B_PID")" = "$(printf 'tcp 0100007F:%04X 0A' "$port")" ]

# Writes, at once, before the valves have opened: branch 1 to 30 degrees with mbpoll, branches 2
# and 3 to 5 with pymodbus, as a float and as tenths. The texts stand in the edits, and only
# valve 1 opens.
timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 4 -0 -r 0 -1 127.0.0.1 -- 300 >/dev/null
e2e_check "mbpoll's write was answered" [ $? -eq 0 ]
modbus_probe write "$port" 12 float 5.25
modbus_probe write "$port" 2 tenths 50
out="$E2E_TMP/text"
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "the written target is MaskEdit1's text ('$(cat "$out")')" [ "$(cat "$out")" = 30 ]
e2e_key Tab
e2e_wait_focus B MaskEdit2 || e2e_fail "Tab did not reach MaskEdit2 (seen: $E2E_FOCUS_SEEN)"
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit2 could not be copied"
e2e_expect "a written float is MaskEdit2's text ('$(cat "$out")')" [ "$(cat "$out")" = 5.25 ]
e2e_key Tab
e2e_wait_focus B MaskEdit3 || e2e_fail "Tab did not reach MaskEdit3 (seen: $E2E_FOCUS_SEEN)"
e2e_read_focused_edit "$out" || e2e_fail "the text of MaskEdit3 could not be copied"
e2e_expect "written tenths are MaskEdit3's text ('$(cat "$out")')" [ "$(cat "$out")" = 5 ]
e2e_key shift+Tab shift+Tab
e2e_expect "the targets read back: $(modbus_probe read "$port" hr 0 3)" \
  [ "$(modbus_probe read "$port" hr 0 3)" = "300 52 50" ]

valve_one_open() {
  local shot
  shot=$(e2e_shot valves)
  E2E_SEEN=$(e2e_gauges "$shot" "$B_X" "$B_Y" Gauge1 Gauge2 Gauge3)
  [[ $E2E_SEEN =~ Gauge1=([0-9]+)\ Gauge2=0\ Gauge3=0 ]] && ((BASH_REMATCH[1] >= 6))
}
e2e_expect "valve 1 opens toward 30 while valves 2 and 3 shut (${E2E_SEEN:-})" \
  e2e_wait_for 30 valve_one_open
e2e_expect "and the registers say so: $(modbus_probe read "$port" ir 1 2)" \
  [ "$(modbus_probe read "$port" ir 1 2)" = "0 0" ]

# Reads agree with the gauges: a read of the six gauges, a screenshot, the same read again; when
# both reads agree, the screen shows them (a gauge of p % has min(24p/100, 23) bar rows).
rows_of() { local p=$1 r=$((24 * $1 / 100)); echo $((r > 23 ? 23 : r)); }
gauges_agree() {
  local first second shot g i=0 want=""
  first=$(modbus_probe read "$port" ir 0 6)
  shot=$(e2e_shot gauges)
  second=$(modbus_probe read "$port" ir 0 6)
  [[ -n $first && $first == "$second" ]] || return 1
  for g in $first; do
    i=$((i + 1))
    want+="Gauge$i=$(rows_of "$g") "
  done
  E2E_SEEN="read $first, screen $(e2e_gauges "$shot" "$B_X" "$B_Y" Gauge1 Gauge2 Gauge3 Gauge4 Gauge5 Gauge6)"
  [[ "$(e2e_gauges "$shot" "$B_X" "$B_Y" Gauge1 Gauge2 Gauge3 Gauge4 Gauge5 Gauge6) " == "$want" ]]
}
# The plant moves while it is looked at: a few tries find a still moment.
agree_soon() {
  local attempt
  for ((attempt = 0; attempt < 20; attempt++)); do
    gauges_agree && return 0
    sleep 0.2
  done
  return 1
}
e2e_expect "a read of the gauges agrees with the screen (${E2E_SEEN:-})" agree_soon


# Refusals, connections, hostile clients: the window's server as the simulator's.
modbus_probe refusals "$port" >"$E2E_TMP/refusals"
e2e_expect "refusal codes: $(tr '\n' ' ' <"$E2E_TMP/refusals")" \
  [ "$(tr '\n' ' ' <"$E2E_TMP/refusals")" = "read-coils 1 write-coil 1 ir-14 2 ir-0-28 2 hr-3 2 di-6 2 write-hr-5 2 count-0 3 count-126 3 tenths-32768 3 half-float 3 nan 3 infinity 3 unit-2 11 read-ok 0 " ]
modbus_probe connections "$port" >"$E2E_TMP/connections"
e2e_expect "16 served, a 17th served in place of the one idle longest: $(tr '\n' ' ' <"$E2E_TMP/connections")" \
  [ "$(tr '\n' ' ' <"$E2E_TMP/connections")" = "sixteen-served 16 seventeenth-served 1 idlest-closed 1 fifteen-still-served 15 " ]
modbus_probe hostile "$port" >"$E2E_TMP/hostile"
e2e_expect "garbage, a stall and a trickled request close their own connection only: $(tr '\n' ' ' <"$E2E_TMP/hostile")" \
  [ "$(tr '\n' ' ' <"$E2E_TMP/hostile")" = "garbage-closed 1 bystander-after-garbage 1 bad-protocol-closed 1 bystander-during-stall 1 stalled-closed 1 trickle-closed 1 bystander-after-trickle 1 " ]

# The pace of valve 1 on the screen while 8 clients poll, then while 8 write target 3, as fast as
# they can. Valve 1 opens by one step a run (its slow period is 1500 ms from half open on): a run
# that missed no period by more than one leaves no pause above 3 s.
pace="$E2E_TMP/evidence/pace.txt"
e2e_pace_start B "$pace" Gauge1
for load in poll flood; do
  begin=$(e2e_now_ms)
  for i in 1 2 3 4 5 6 7 8; do
    if [[ $load == poll ]]; then
      modbus_probe poll "$port" 10 >"$E2E_TMP/$load.$i" &
    else
      modbus_probe flood "$port" 10 2 >"$E2E_TMP/$load.$i" &
    fi
    E2E_PIDS+=("$!")
  done
  wait "${E2E_PIDS[@]: -8}"
  end=$(e2e_now_ms)
  total=$(cat "$E2E_TMP/$load".? | awk '{s += $1} END {printf "%d", s}')
  read -r worst changes _ <<<"$(e2e_pace_worst "$pace" 1 "$begin" "$end")"
  e2e_log "$load: $total requests answered in 10 s; Gauge1 changed $changes times, longest certain pause $worst ms"
  e2e_expect "8 clients ${load}ing were answered ($total)" [ "$total" -gt 800 ]
  e2e_expect_pace "valve 1 kept its pace while 8 clients were ${load}ing ($changes changes, longest pause $worst ms)" \
    [ "$changes" -ge 5 -a "$worst" -le 3000 ]
done
e2e_pace_stop "$pace"

e2e_own_display
wmctrl -i -c "$B_WIN"
e2e_exit_code "$B_PID" 30
e2e_expect "served, closed, it exits with 0 ($E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_expect "and the port is free again" "$MODBUS_PYTHON" -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)' "$port"
e2e_finish
