#!/usr/bin/env bash
# The simulator's command-line contract, through the real binary.
set -u
sim=$1
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$sim" --help >"$tmp/out" 2>"$tmp/err"; rc=$?
check "--help exits 0" '[ $rc -eq 0 ]'
check "--help prints usage" 'grep -q -- "--duration SECONDS" "$tmp/out"'

for bad in "--bogus" "--target 4=20" "--at 1.5:1=20" "--decimal-separator ab" "--duration -3" \
           "--sample 0" "--format xml" "--duration" "--modbus 1502" "--speed 2" \
           "--speed 0 --realtime" "--modbus 127.0.0.1 --realtime"; do
  # shellcheck disable=SC2086
  "$sim" $bad >"$tmp/out" 2>"$tmp/err"; rc=$?
  opt=${bad%% *}
  check "'$bad' exits 2" '[ $rc -eq 2 ]'
  check "'$bad' prints nothing on stdout" '[ ! -s "$tmp/out" ]'
  check "'$bad' prints one line on stderr" '[ "$(wc -l <"$tmp/err")" -eq 1 ]'
  check "'$bad' names $opt" 'grep -q -- "$opt" "$tmp/err"'
done

# A lesson that cannot be run: one line naming the file, its line and column and what is wrong,
# exit 2, no row.
printf 'title = "x"\n[[events]]\nat = "1:00"\nbranch = 1\nvalve_sticky = "on"\n' >"$tmp/bad.toml"
"$sim" --lesson "$tmp/bad.toml" >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a bad lesson exits 2" '[ $rc -eq 2 ] && [ ! -s "$tmp/out" ]'
check "a bad lesson is named with its line and column" \
  'grep -q "^jtx-topeni-sim: $tmp/bad.toml:5:1: unknown key .valve_sticky. in an event" "$tmp/err" && [ "$(wc -l <"$tmp/err")" -eq 1 ]'
"$sim" --lesson "$tmp/none.toml" >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a missing lesson exits 2 with one line" '[ $rc -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && [ ! -s "$tmp/out" ]'

# A journal: written in real time, replayed to the same rows; a bad one named with its line, exit 1.
"$sim" --realtime --speed 1000 --duration 20 --sample 500 --journal "$tmp/j.jsonl" >"$tmp/rt" 2>"$tmp/err"; rc=$?
check "a run with a journal exits 0 quietly" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
"$sim" --replay "$tmp/j.jsonl" --sample 500 >"$tmp/out" 2>"$tmp/err"; rc=$?
check "its replay prints the same rows" '[ $rc -eq 0 ] && cmp -s "$tmp/rt" "$tmp/out"'
sed '3s/Timer[0-9]/Timer9/' "$tmp/j.jsonl" >"$tmp/bad.jsonl"
"$sim" --replay "$tmp/bad.jsonl" >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a bad journal exits 1 with one line naming its line" \
  '[ $rc -eq 1 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "bad.jsonl.: line 3: a run of no task" "$tmp/err"'
for bad in "--journal j" "--until 5" "--lesson-out l.toml" "--replay j --realtime" \
           "--replay j --target 1=20" "--replay j --until x"; do
  # shellcheck disable=SC2086
  "$sim" $bad >"$tmp/out" 2>"$tmp/err"; rc=$?
  check "'$bad' exits 2 with one line" '[ $rc -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && [ ! -s "$tmp/out" ]'
done
"$sim" --realtime --duration 1 --speed 100 --journal /dev/full >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a journal that cannot be written says so and the plant goes on" \
  '[ $rc -eq 0 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "cannot write the journal ./dev/full.: No space left" "$tmp/err" && [ "$(wc -l <"$tmp/out")" -gt 1 ]'

# A lesson made of a journal is written whole or not at all, and into a pipe as it is.
"$sim" --replay "$tmp/j.jsonl" --lesson-out "$tmp/made.toml" >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a lesson is made of the journal ($(cat "$tmp/err"))" '[ $rc -eq 0 ] && grep -q "^duration" "$tmp/made.toml"'
check "the lesson file has the usual rights" '[ "$(stat -c %a "$tmp/made.toml")" = "$(printf "%o" $((0666 & ~$(umask))))" ]'
"$sim" --replay "$tmp/j.jsonl" --lesson-out /dev/stdout 2>"$tmp/err" | cat >"$tmp/piped.toml"
check "a lesson goes into a pipe as it is" 'cmp -s "$tmp/made.toml" "$tmp/piped.toml"'
echo '# old' >"$tmp/old.toml"
ln -s old.toml "$tmp/link.toml"
"$sim" --replay "$tmp/j.jsonl" --lesson-out "$tmp/link.toml" 2>"$tmp/err"; rc=$?
check "a lesson through a link replaces the file and keeps the link" \
  '[ $rc -eq 0 ] && [ -L "$tmp/link.toml" ] && cmp -s "$tmp/made.toml" "$tmp/old.toml"'
"$sim" --replay "$tmp/j.jsonl" --lesson-out "$tmp/nowhere/l.toml" 2>"$tmp/err"; rc=$?
check "a lesson in a folder that is not there exits 1 naming why" \
  '[ $rc -eq 1 ] && grep -q "cannot write the lesson .*: No such file or directory" "$tmp/err"'
small="$tmp/small"
mkdir "$small"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: a lesson on a full disk: not root, so no tmpfs can be mounted"
elif ! mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
  echo "SKIP: a lesson on a full disk: no tmpfs could be mounted"
else
  echo '# old' >"$small/l.toml"
  dd if=/dev/zero of="$small/filler" bs=4k 2>/dev/null
  "$sim" --replay "$tmp/j.jsonl" --lesson-out "$small/l.toml" 2>"$tmp/err"; rc=$?
  check "a lesson on a full disk exits 1 naming why ($(cat "$tmp/err"))" \
    '[ $rc -eq 1 ] && grep -q "No space left on device" "$tmp/err"'
  check "the old lesson stays as it was" '[ "$(cat "$small/l.toml")" = "# old" ]'
  check "nothing is left beside it" '[ "$(ls -A "$small" | sort | tr "\n" " ")" = "filler l.toml " ]'
  umount -l "$small"
fi

# A hostile value stays one printable line: escaped, and cut when very long.
for bad in $'--format=x\ny' $'--format=\e[31mred' $'--bogus\r' $'--sample=\xff' \
           "--format=$(head -c 100000 /dev/zero | tr '\0' 'x')"; do
  "$sim" "$bad" >"$tmp/out" 2>"$tmp/err"; rc=$?
  check "a hostile value exits 2" '[ $rc -eq 2 ]'
  check "a hostile value gives one line" '[ "$(wc -l <"$tmp/err")" -eq 1 ]'
  check "a hostile value gives no control character or bad byte" \
    '! LC_ALL=C grep -q "[[:cntrl:]]" <(tr -d "\n" <"$tmp/err") && iconv -f UTF-8 -t UTF-8 "$tmp/err" >/dev/null'
  check "a hostile value is cut to a short line" '[ "$(wc -c <"$tmp/err")" -lt 300 ]'
done
"$sim" $'--format=a\nb' 2>"$tmp/err"
check "a newline shows as \\n" 'grep -qF "'"'"'a\nb'"'"'" "$tmp/err"'

"$sim" --duration 1 >"$tmp/out" 2>"$tmp/err"; rc=$?
check "a run exits 0" '[ $rc -eq 0 ]'
check "a run prints the header and five rows" '[ "$(wc -l <"$tmp/out")" -eq 6 ]'
check "a run prints nothing on stderr" '[ ! -s "$tmp/err" ]'
check "the first row is Timer1 at 500" '[ "$(sed -n 2p "$tmp/out" | cut -d, -f1,2)" = "500,Timer1" ]'

LC_ALL=C "$sim" --duration 0.5 --target '1=20,5' >"$tmp/out"
check "the C locale reads '.' only" 'grep -q "^500,Timer1,0,.*not a valid floating point value" "$tmp/out"'

"$sim" --duration 60 >/dev/full 2>"$tmp/err"; rc=$?
check "a write failure exits 1" '[ $rc -eq 1 ]'
check "a write failure names its reason" \
  '[ "$(cat "$tmp/err")" = "jtx-topeni-sim: could not write the output: No space left on device" ]'

# SIGINT or SIGTERM at any moment of a run on the virtual clock ends it after a whole row, with 0.
for i in $(seq 20); do
  sig=$([ $((i % 2)) -eq 0 ] && echo INT || echo TERM)
  "$sim" --duration 2592000 >"$tmp/cut.csv" 2>"$tmp/cut.err" &
  pid=$!
  # From its first row on: a signal before the run has begun is the process's to die of.
  for _ in $(seq 500); do [ -s "$tmp/cut.csv" ] && break; sleep 0.01; done
  sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid"; rc=$?
  check "SIG$sig at a random moment ($i) ends the run with 0 ($rc)" '[ $rc -eq 0 ] && [ ! -s "$tmp/cut.err" ]'
  check "SIG$sig at a random moment ($i) leaves whole rows" \
    '[ "$(tail -c 1 "$tmp/cut.csv" | od -An -c | tr -d " ")" = "\n" ] && [ "$(tail -1 "$tmp/cut.csv" | awk -F, "{print NF}")" -eq 22 ]'
done

# A reader that stops reading ends the run quietly with 1, not by SIGPIPE.
"$sim" --duration 86400 2>"$tmp/err" | head -1 >/dev/null; rc=${PIPESTATUS[0]}
check "a closed pipe exits 1" '[ $rc -eq 1 ]'
check "a closed pipe prints nothing on stderr" '[ ! -s "$tmp/err" ]'

# A non-blocking output that a slow reader keeps full is waited for, not taken for a failure.
/usr/bin/python3 - "$sim" "$tmp/slow" <<'PY'
import fcntl, os, subprocess, sys, time
r, w = os.pipe()
fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)
p = subprocess.Popen([sys.argv[1], "--duration", "3600"], stdout=w)
os.close(w)
got = bytearray()
while chunk := os.read(r, 4096):
    got += chunk
    time.sleep(0.0005)
with open(sys.argv[2], "w") as f:
    f.write(f"{p.wait()} {len(got)}\n")
PY
read -r slow_rc slow_bytes <"$tmp/slow"
check "a slow non-blocking reader gets everything" \
  '[ "$slow_rc" -eq 0 ] && [ "$slow_bytes" -eq "$("$sim" --duration 3600 | wc -c)" ]'

"$sim" --duration 86400 --sample 3600000 --format jsonl >"$tmp/out"; rc=$?
check "a sampled day gives 25 rows" '[ $rc -eq 0 ] && [ "$(wc -l <"$tmp/out")" -eq 25 ]'

if [ $fail -eq 0 ]; then echo "sim cli: all checks passed"; fi
exit $fail
