#!/usr/bin/env bash
# The headless plant in real time on the fieldbus, with clients we did not write (mbpoll and
# pymodbus): every read agrees with the rows printed around it, writes become target texts and
# move the valve, every refusal has its code, 16 connections and a newcomer in place of the one
# idle longest, garbage, a stall and a trickled request close only their own connection, and the
# tasks keep their periods while 8 clients poll or write as fast as they can. Only 127.0.0.1 is
# used.
set -u -o pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/modbus_lib.sh"
sim=$1
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit 77
fi

modbus_headless modbus_sim

rows=$tmp/rows.csv
# Branch 1 at 5,5 (its valve stays shut), branch 2 unusable (every run of its controller fails),
# branch 3 at -3,5.
modbus_start_sim "$rows" 4 --targets --decimal-separator , \
  --target 1=5,5 --target 2=abc --target 3=-3,5
log "simulator pid $sim_pid on 127.0.0.1:$port"

sockets=$(modbus_inet_sockets "$sim_pid")
check "one socket, listening on 127.0.0.1:$port ($sockets)" \
  test "$sockets" = "$(printf 'tcp 0100007F:%04X 0A' "$port")"

# Reads against the rows, while the plant runs by itself.
modbus_probe reads "$port" "$rows" 25 "$tmp/reads.log"
check "every read agrees with the rows around it: $(modbus_probe agree "$rows" "$tmp/reads.log" , | tail -1)" \
  modbus_probe agree "$rows" "$tmp/reads.log" ,

# mbpoll sees the same: the periods of the controllers, which stay as they are by now (valve 1
# shut, valve 3 shut, branch 2 failing).
periods=$(timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 3 -0 -r 8 -c 3 -1 127.0.0.1 |
  awk '/^\[(8|9|10)\]:/ {printf "%s ", $2}')
check "mbpoll reads the periods of the rows ($periods)" \
  test "$periods" = "$(tail -1 "$rows" | cut -d, -f12-14 | tr , ' ') "

# Every refusal, with its code.
modbus_probe refusals "$port" >"$tmp/refusals"
expected='read-coils 1
write-coil 1
ir-14 2
ir-0-28 2
hr-3 2
di-6 2
write-hr-5 2
count-0 3
count-126 3
tenths-32768 3
half-float 3
nan 3
infinity 3
unit-2 11
read-ok 0'
check "refusal codes: $(tr '\n' ' ' <"$tmp/refusals")" test "$(cat "$tmp/refusals")" = "$expected"
timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 4:int -B -0 -r 0 -1 127.0.0.1 -- -32768 \
  >/dev/null 2>"$tmp/mbpoll.err"
check "mbpoll: -32768 tenths refused as an illegal value" grep -q "Illegal data value" "$tmp/mbpoll.err"
timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 0 -0 -r 0 -1 127.0.0.1 >/dev/null 2>"$tmp/mbpoll.err"
check "mbpoll: coils are an illegal function" grep -q "Illegal function" "$tmp/mbpoll.err"
check "no refused write reached a target" \
  test "$(tail -1 "$rows" | cut -d, -f23-)" = '"5,5",abc,"-3,5"'

# Writes: tenths with mbpoll, floats and several at once with pymodbus.
last_t() { tail -1 "$rows" | cut -d, -f1; }
t_write=$(last_t)
timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 4 -0 -r 0 -1 127.0.0.1 -- 300 >/dev/null
modbus_probe write "$port" 14 float 22.25
modbus_probe write "$port" 1 tenths 200
sleep 4
after=$(awk -F, -v t="$t_write" 'NR > 1 && $1 > t + 200' "$rows")
check "the written texts stand in the rows" \
  test "$(tail -1 "$rows" | cut -d, -f23-)" = '30,20,"22,25"'
before1=$(awk -F, -v t="$t_write" 'NR > 1 && $1 <= t {v = $3} END {print v}' "$rows")
last1=$(tail -1 "$rows" | cut -d, -f3)
check "valve 1, shut under 5,5, opens toward 30 ($before1 -> $last1)" \
  test "$before1" -eq 0 -a "$last1" -ge 3
check "branch 2 fails no more once its target is 20" \
  test -z "$(awk -F, '$2 == "Timer2" && $22 != ""' <<<"$(awk -F, -v t="$t_write" 'NR > 1 && $1 > t + 2000' "$rows")")"
check "reads after a write see it: $(modbus_probe read "$port" hr 0 3)" \
  test "$(modbus_probe read "$port" hr 0 3)" = "300 200 222"

# Connections.
modbus_probe connections "$port" >"$tmp/connections"
check "16 served, a 17th served in place of the one idle longest: $(tr '\n' ' ' <"$tmp/connections")" \
  test "$(tr '\n' ' ' <"$tmp/connections")" = \
  "sixteen-served 16 seventeenth-served 1 idlest-closed 1 fifteen-still-served 15 "
modbus_probe hostile "$port" >"$tmp/hostile"
check "garbage, a stall and a trickled request close their own connection only: $(tr '\n' ' ' <"$tmp/hostile")" \
  test "$(tr '\n' ' ' <"$tmp/hostile")" = \
  "garbage-closed 1 bystander-after-garbage 1 bad-protocol-closed 1 bystander-during-stall 1 stalled-closed 1 trickle-closed 1 bystander-after-trickle 1 "

# The tasks keep their periods while 8 clients poll, then while 8 write, as fast as they can: a
# run of a task follows its last within two of the periods that run left.
keeps_periods() {  # from_ms to_ms
  awk -F, -v from="$1" -v to="$2" 'NR > 1 {
      i = substr($2, 6) + 0; p = (i <= 3) ? $(11 + i) : (i == 4 ? 2000 : 1000)
      if ($1 >= from && $1 <= to && (i in last) && $1 - last[i] > 2 * period[i]) {
        print "late:", $0; bad++
      }
      last[i] = $1; period[i] = p
      if ($1 >= from && $1 <= to) n++
    } END { exit (bad > 0 || n < 20) }' "$rows"
}
for load in poll flood; do
  t0=$(last_t)
  for i in 1 2 3 4 5 6 7 8; do
    if [ $load = poll ]; then
      modbus_probe poll "$port" 8 >"$tmp/$load.$i" &
    else
      modbus_probe flood "$port" 8 2 >"$tmp/$load.$i" &
    fi
    pids+=("$!")
  done
  wait "${pids[@]: -8}"
  t1=$(last_t)
  total=$(cat "$tmp/$load".? | awk '{s += $1} END {printf "%d", s}')
  # Code under the sanitizers runs several times slower: there the pace is only logged.
  if [[ ${E2E_SANITIZED:-0} == 1 ]] && ! keeps_periods "$t0" "$t1"; then
    log "not held to it under the sanitizers: every task keeps its period while 8 clients ${load}"
  else
    check "8 clients ${load}ing ($total requests answered in 8 s): every task keeps its period" \
      keeps_periods "$t0" "$t1"
  fi
  check "the ${load}ing clients were answered" test "$total" -gt 800
done

kill -TERM "$sim_pid"
wait "$sim_pid"
rc=$?
check "SIGTERM ends the served plant with 0 ($rc)" test "$rc" -eq 0
check "nothing on stderr" test ! -s "$tmp/sim.err"

((fail)) && exit 1
log "all checks passed"
exit 0
