#!/usr/bin/env bash
# The simulator started with a standard descriptor closed (`<&-`, `>&-`, `2>&-`) while it serves
# the plant on Modbus TCP: the closed ones are /dev/null, the listening socket takes none of their
# numbers, no row reaches a client, and the run goes on and ends as any other. Loopback only.
set -u
sim=$1
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A port nobody listens on at this moment.
free_port() {
  local p
  for p in $(shuf -i 20000-60000 -n 20); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# The answer to a read of input register 7 on a new connection, as hex bytes; empty when none
# comes within 3 s.
ask() {
  (
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf '\x00\x07\x00\x00\x00\x06\x01\x04\x00\x07\x00\x01' >&3
    timeout 3 head -c 11 <&3 | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
  ) 2>/dev/null
}

# What descriptor N of the simulator is: a path, or socket:[inode].
what_is() { readlink "/proc/$pid/fd/$1" 2>/dev/null; }

# Each case: the redirections, and the descriptors they close.
for case in '<&-|0' '>&-|1' '2>&-|2' '<&- >&- 2>&-|0 1 2'; do
  closing=${case%|*}
  closed=" ${case#*|} "
  port=$(free_port)
  rm -f "$tmp/out" "$tmp/err"
  eval "\"\$sim\" --realtime --modbus 127.0.0.1:$port >\"\$tmp/out\" 2>\"\$tmp/err\" $closing &"
  pid=$!
  answer=
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    answer=$(ask "$port")
    [ -n "$answer" ] && break
    sleep 0.1
  done
  check "$closing: served, with a Modbus answer and no row ($answer)" \
    '[[ $answer == "00 07 00 00 00 05 01 04 02 "* ]]'
  for fd in $closed; do
    check "$closing: descriptor $fd is /dev/null, not the socket ($(what_is $fd))" \
      '[ "$(what_is $fd)" = /dev/null ]'
  done
  # A row or two, where they can be seen.
  for _ in $(seq 50); do
    [[ $closed == *" 1 "* ]] || [ "$(wc -l <"$tmp/out")" -ge 3 ] && break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  pid=
  check "$closing: SIGTERM ends the run with 0 ($rc)" '[ $rc -eq 0 ]'
  if [[ $closed != *" 1 "* ]]; then
    check "$closing: the rows are written" \
      '[ "$(head -c 5 "$tmp/out")" = t_ms, ] && [ "$(wc -l <"$tmp/out")" -ge 2 ]'
  fi
  check "$closing: nothing on stderr ($(cat "$tmp/err" 2>/dev/null))" '[ ! -s "$tmp/err" ]'
done

exit $fail
