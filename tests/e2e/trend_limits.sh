#!/usr/bin/env bash
# A trend that the system has no room for is a report, and the plant goes on. The program starts
# without a limit; then (prlimit --pid) its address space is held to what it has mapped and a
# little more, too little for the trend module, its painting threads and a window, or, as root and
# under a user id of its own, the number of its threads to those it runs. A right click on Gauge1
# must bring up the report "Průběh nelze otevřít: …" instead of ending the program; OK closes it
# and the valves go on moving; once the limit is lifted the same click opens the trend. With a
# trend open, a second one under a limit is reported and the first stays. Closing the main window
# ends the program with 0.
#
# Left out of sanitizer builds (E2E_SANITIZED=1), whose shadow memory and allocator take address
# space at will.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init trend_limits "$1"
command -v prlimit >/dev/null 2>&1 || { echo "SKIP: prlimit is not installed" >&2; exit $E2E_SKIP; }
if [[ ${E2E_SANITIZED:-0} == 1 ]]; then
  e2e_log "sanitizer build: left out, its address space cannot be limited"
  e2e_finish
fi
e2e_start_x

readonly T_BRANCH1="Průběh – větev 1"
readonly NO_ROOM="Průběh nelze otevřít: nedostatek paměti."
readonly NO_THREAD="Průběh nelze otevřít: systém odmítl spustit vlákno pro kreslení ("

vm_kb() { awk '/^VmSize:/ {print $2}' "/proc/$1/status"; }
right_click() {  # var client-x client-y
  local x="${1}_X" y="${1}_Y"
  e2e_own_display
  xdotool mousemove "$((${!x} + $2))" "$((${!y} + $3))" click 3
}
# The three valve gauges' pixels, to see that the plant goes on.
valves() {  # origin-x origin-y
  local shot g
  shot=$(e2e_shot valves)
  for g in Gauge1 Gauge2 Gauge3; do e2e_fingerprint "$shot" "$1" "$2" "$g"; done
}
valves_changed() { [[ $(valves "$1" "$2") != "$3" ]]; }
valves_move() {  # var
  local x="${1}_X" y="${1}_Y" then
  then=$(valves "${!x}" "${!y}")
  e2e_wait_for 10 valves_changed "${!x}" "${!y}" "$then"
}
main_window_of() {  # var: sets VAR_WIN once the process shows its main window
  local pid="${1}_PID" win
  win=$(e2e_main_window "${!pid}")
  [[ -n $win ]] && printf -v "${1}_WIN" %s "$win"
}

# report_of VAR WHAT EXPECTED [prefix]: a right click on Gauge1 has brought up a report whose
# text is EXPECTED (or starts with it); OK closes it, the program runs on with its main window
# active and its valves moving, and no trend window opened.
report_of() {
  local var=$1 what=$2 expected=$3 mode=${4:-whole}
  local pid_var="${var}_PID" win_var="${var}_WIN"
  local pid=${!pid_var} win=${!win_var}
  if ! e2e_wait_report "$pid"; then
    kill -0 "$pid" 2>/dev/null || e2e_fail "$what: the program ended: $(tail -n 2 "$E2E_TMP/app-$var.log")"
    e2e_fail "$what: no report"
  fi
  local report=$E2E_REPORT text
  e2e_shot "report-$var" >/dev/null
  if e2e_report_text "$report" "$E2E_TMP/report.txt"; then
    text=$(cat "$E2E_TMP/report.txt")
    if [[ $mode == prefix ]]; then
      e2e_expect "$what: the report says why ('$text')" [ "${text#"$expected"}" != "$text" ]
    else
      e2e_expect "$what: the report says why ('$text')" [ "$text" = "$expected" ]
    fi
  else
    e2e_soft_fail "$what: the report's text could be selected and copied"
  fi
  e2e_check "$what: OK closes the report" e2e_close_report "$pid" "$report"
  e2e_expect "$what: the main window is active again" e2e_wait_for 5 e2e_is_active "$win"
  e2e_expect "$what: the program runs on" kill -0 "$pid"
  e2e_expect "$what: the valves go on moving" valves_move "$var"
}

# --- the address space ---
e2e_start_app A
sleep 2
used=$(vm_kb "$A_PID")
# Room for 24 MiB more: the module and the window would fit, the painting threads not as well.
prlimit --pid "$A_PID" --as=$(((used + 24 * 1024) * 1024)): ||
  e2e_fail "prlimit could not limit the address space of pid $A_PID"
e2e_log "address space limited to $((used + 24 * 1024)) kB ($used kB in use)"
right_click A 300 180
report_of A "address space" "$NO_ROOM"
e2e_expect "no trend window opened" [ -z "$(e2e_window_titled "$A_PID" "$T_BRANCH1")" ]

prlimit --pid "$A_PID" --as=unlimited: || e2e_fail "prlimit could not lift the limit"
right_click A 300 180
e2e_check "with the limit lifted a right click on Gauge1 opens \"$T_BRANCH1\"" \
  e2e_wait_for 10 e2e_window_titled "$A_PID" "$T_BRANCH1" >/dev/null
T1=$(e2e_window_titled "$A_PID" "$T_BRANCH1")

# A second trend, now that the module and the painting threads are in, with room for little more
# than a window.
e2e_click "$((A_X + 498))" "$((A_Y + 250))"
e2e_check "the main window is active again" e2e_wait_for 5 e2e_is_active "$A_WIN"
used=$(vm_kb "$A_PID")
prlimit --pid "$A_PID" --as=$(((used + 8 * 1024) * 1024)): ||
  e2e_fail "prlimit could not limit the address space of pid $A_PID"
right_click A 100 196
report_of A "a second trend" "$NO_ROOM"
e2e_expect "the first trend window stays" [ "$(e2e_window_titled "$A_PID" "$T_BRANCH1")" = "$T1" ]
prlimit --pid "$A_PID" --as=unlimited: || e2e_fail "prlimit could not lift the limit"

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closing the main window ends the program with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]

# --- the number of threads ---
if ((EUID != 0)); then
  e2e_log "the thread limit is left out: it needs a user id that runs nothing else (root)"
  e2e_finish
fi
command -v setpriv >/dev/null 2>&1 || e2e_fail "setpriv is missing (util-linux)"
# A user id that runs nothing, so that the limit counts this program's threads alone, and a copy
# of the program and its trend module, laid out as built, that it may run.
uid=""
for ((u = 61000 + RANDOM % 3000, i = 0; i < 50; u++, i++)); do
  getent passwd "$u" >/dev/null || [[ -n $(ps -o pid= -U "$u" 2>/dev/null) ]] || { uid=$u; break; }
done
[[ -n $uid ]] || e2e_fail "no free user id for the thread limit"
chmod 711 "$E2E_TMP"
pub="$E2E_TMP/pub"
module="$(dirname "$E2E_PROGRAM")/../lib/jtx-topeni/modules/jtx-trend-windows.so"
mkdir -p -m 755 "$pub/bin" "$pub/lib/jtx-topeni/modules"
cp "$E2E_PROGRAM" "$pub/bin/jtx-topeni"
cp "$module" "$pub/lib/jtx-topeni/modules/" || e2e_fail "no trend module next to the program"
chmod -R a+rX "$pub"
mkdir -m 700 "$pub/home" "$pub/runtime"
chown "$uid:$uid" "$pub/home" "$pub/runtime"
as_user=(setpriv "--reuid=$uid" "--regid=$uid" --clear-groups)
E2E_PROGRAM="$pub/bin/jtx-topeni" E2E_APP_HOME="$pub/home" E2E_APP_RUNTIME="$pub/runtime" \
  e2e_launch B "${as_user[@]}"
B_WIN=""
e2e_wait_for 40 main_window_of B ||
  e2e_fail "no main window under user id $uid: $(tail -n 3 "$E2E_TMP/app-B.log")"
e2e_wait_for 20 e2e_is_maximized "$B_WIN" || e2e_fail "the main window is not maximized"
e2e_wait_for 20 e2e_is_active "$B_WIN" || e2e_fail "the main window did not become active"
e2e_origin B
e2e_wait_for 20 e2e_gauges_painted "$B_X" "$B_Y" || e2e_fail "the gauges were not painted"
sleep 1
threads=$(find "/proc/$B_PID/task" -mindepth 1 -maxdepth 1 | wc -l)
nproc=$(awk '/^Max processes/ {print $3}' "/proc/$B_PID/limits")
# Set as the program's own user: root may lack the right to change another user's limits.
"${as_user[@]}" prlimit --pid "$B_PID" --nproc="$threads": ||
  e2e_fail "prlimit could not limit the processes of pid $B_PID"
e2e_log "user id $uid limited to the $threads threads it runs"
right_click B 300 180
report_of B "threads" "$NO_THREAD" prefix
e2e_expect "no trend window opened" [ -z "$(e2e_window_titled "$B_PID" "$T_BRANCH1")" ]
"${as_user[@]}" prlimit --pid "$B_PID" --nproc="$nproc": || e2e_fail "prlimit could not lift the limit"
right_click B 300 180
e2e_expect "with the limit lifted a right click on Gauge1 opens \"$T_BRANCH1\"" \
  e2e_wait_for 10 e2e_window_titled "$B_PID" "$T_BRANCH1" >/dev/null
e2e_own_display
wmctrl -i -c "$B_WIN"
e2e_exit_code "$B_PID" 30
e2e_expect "closing the main window ends the program with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
