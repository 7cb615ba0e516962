#!/usr/bin/env bash
# jtx-topeni-plot's command-line contract, through the real binaries: pictures of runs in every
# form the simulator writes, bad input and bad options.
set -u
plot=$(realpath "$1")
sim=$(realpath "$2")
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# No display: the program must choose its own platform.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$tmp"

# The SVG is well-formed XML of the asked size with the four charts' titles and the heading.
svg_ok() {  # file width height heading
  /usr/bin/python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
path, width, height, heading = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
root = ET.parse(path).getroot()
assert root.tag.endswith('svg'), root.tag
assert root.get('viewBox') == f'0 0 {width} {height}', root.attrib
text = ''.join(root.itertext())
for title in ['Průběh – větev 1', 'Průběh – větev 2', 'Průběh – větev 3', 'Průběh – čerpadla',
              'teplota [°C]', 'otevření ventilu [%]', 'čas od spuštění', heading]:
    assert title in text, title
PY
}
png_size() { /usr/bin/python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n"
print(*struct.unpack(">II", data[16:24]))' "$1"; }

"$plot" --help >"$tmp/out" 2>"$tmp/err"; rc=$?
check "--help exits 0" '[ $rc -eq 0 ]'
check "--help names every option" 'grep -q -- "-o FILE" "$tmp/out" && grep -q -- "--width PX" "$tmp/out" && grep -q -- "--height PX" "$tmp/out" && grep -q -- "--title TEXT" "$tmp/out"'

# Every form the simulator writes draws, from standard input or a file, to SVG by default.
run=(--duration 600 --target 1=24 --at 100000:2=abc --at 300000:2=18)
forms=("" "--targets" "--sample 1000" "--sample 1000 --targets" "--format jsonl"
       "--format jsonl --targets --sample 5000")
for form in "${forms[@]}"; do
  # shellcheck disable=SC2086
  "$sim" "${run[@]}" $form >"$tmp/run" || { echo "FAIL: the simulator ran"; fail=1; }
  (cd "$tmp" && rm -f plot.svg && "$plot" --title "Běh $form" <"$tmp/run" 2>"$tmp/err"); rc=$?
  check "'$form' from standard input exits 0" '[ $rc -eq 0 ]'
  check "'$form' prints nothing" '[ ! -s "$tmp/err" ]'
  check "'$form' gives a valid SVG in plot.svg" 'svg_ok "$tmp/plot.svg" 1200 1600 "Běh $form"'
done
"$plot" -o "$tmp/run.png" --width 900 --height 1000 "$tmp/run"; rc=$?
check "a file to PNG exits 0" '[ $rc -eq 0 ]'
check "the PNG has the asked size" '[ "$(png_size "$tmp/run.png")" = "900 1000" ]'
"$plot" -o "$tmp/dash.svg" --width=640 --height=1200 - <"$tmp/run"; rc=$?
check "'-' and --name=value forms work" '[ $rc -eq 0 ] && svg_ok "$tmp/dash.svg" 640 1200 ""'

# The README's example.
"$sim" --duration 7200 --sample 10000 --targets --target 1=24 | "$plot" -o "$tmp/readme.png"
check "the README's example gives a 1200 x 1600 PNG" '[ "$(png_size "$tmp/readme.png")" = "1200 1600" ]'

# Bad input: one line naming the line, exit 1, and no file at all, not even a partial one; an
# existing picture is left as it was.
"$sim" --duration 5 --sample 1000 >"$tmp/good"
head -3 "$tmp/good" >"$tmp/bad1"
sed -n 4p "$tmp/good" | sed 's/^\([0-9]*\),sample,/\1,sample,x/' >>"$tmp/bad1"
printf 'not,a,run\n' >"$tmp/bad2"
head -2 "$tmp/good" >"$tmp/bad3"; printf '1000,sample,1,2\n' >>"$tmp/bad3"
printf '{"t_ms":0}\n' >"$tmp/bad4"
: >"$tmp/bad5"
expect_line=(4 1 3 1 1)
for n in 1 2 3 4 5; do
  out="$tmp/out$n.svg"
  "$plot" -o "$out" "$tmp/bad$n" >"$tmp/stdout" 2>"$tmp/err"; rc=$?
  check "bad input $n exits 1" '[ $rc -eq 1 ]'
  check "bad input $n gives one line" '[ "$(wc -l <"$tmp/err")" -eq 1 ]'
  check "bad input $n names line ${expect_line[n-1]} ($(cat "$tmp/err"))" \
    'grep -q "^jtx-topeni-plot: .*bad$n.*: line ${expect_line[n-1]}: " "$tmp/err"'
  check "bad input $n leaves no file" '[ ! -e "$out" ] && [ -z "$(ls "$tmp" | grep "out$n")" ]'
done
echo keep >"$tmp/kept.svg"
"$plot" -o "$tmp/kept.svg" "$tmp/bad1" 2>/dev/null
check "a bad input leaves an existing picture alone" '[ "$(cat "$tmp/kept.svg")" = keep ]'
"$plot" -o "$tmp/no/such/folder/x.svg" "$tmp/good" 2>"$tmp/err"; rc=$?
check "an unwritable picture exits 1 with one line" '[ $rc -eq 1 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ]'
"$plot" -o "$tmp/x.svg" "$tmp/missing.csv" 2>"$tmp/err"; rc=$?
check "a missing input exits 1 naming it" '[ $rc -eq 1 ] && grep -q "missing.csv" "$tmp/err"'

# A spreadsheet's CSV begins with a byte order mark: it draws as the same run.
{ printf '\xef\xbb\xbf'; cat "$tmp/good"; } >"$tmp/bom.csv"
"$plot" -o "$tmp/bom.svg" "$tmp/bom.csv" 2>"$tmp/err"; rc=$?
check "a CSV after a byte order mark draws ($(cat "$tmp/err"))" '[ $rc -eq 0 ] && svg_ok "$tmp/bom.svg" 1200 1600 ""'

# An input that is no rows is refused as it is read, however long: /dev/zero, and 300 MB of
# random bytes down a pipe, get their one line after little is read, in little memory.
/usr/bin/python3 - "$plot" "$tmp" <<'PY' || fail=1
import random, resource, subprocess, sys
plot, tmp = sys.argv[1], sys.argv[2]
failed = False
def check(what, ok):
    global failed
    if not ok:
        print("FAIL: " + what)
        failed = True
def largest_child_mib():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024

p = subprocess.run([plot, "-o", tmp + "/zero.svg", "/dev/zero"], capture_output=True)
err = p.stderr.decode("utf-8", "replace")
check("/dev/zero exits 1 (%d)" % p.returncode, p.returncode == 1)
check("/dev/zero gives one line naming line 1 (%r)" % err,
      err.count("\n") == 1 and "'/dev/zero': line 1: not the simulator's CSV header" in err)
check("/dev/zero is refused in little memory (%.0f MiB)" % largest_child_mib(),
      largest_child_mib() < 200)

chunk = random.Random(7).randbytes(1 << 20)
assert chunk[0:1] != b"{"
p = subprocess.Popen([plot, "-o", tmp + "/random.svg"], stdin=subprocess.PIPE,
                     stderr=subprocess.PIPE)
written = 0
try:
    while written < 300 << 20:
        p.stdin.write(chunk)
        written += len(chunk)
    p.stdin.close()
except BrokenPipeError:
    pass
err = p.stderr.read().decode("utf-8", "replace")
rc = p.wait()
check("random bytes exit 1 (%d)" % rc, rc == 1)
check("random bytes give one line naming line 1 (%r)" % err,
      err.count("\n") == 1 and "'standard input': line 1: " in err)
check("random bytes are refused after little is read (%d MiB written)" % (written >> 20),
      written < 16 << 20)
check("random bytes are refused in little memory (%.0f MiB)" % largest_child_mib(),
      largest_child_mib() < 200)
sys.exit(1 if failed else 0)
PY

# Bad options: exit 2, one line naming the option, quoted like the simulator quotes.
for bad in "--bogus" "--width 100" "--width abc" "--height 9000" "-o" "--title" "a b" \
           "--help=x" "-x"; do
  # shellcheck disable=SC2086
  (cd "$tmp" && "$plot" $bad <"$tmp/good" >"$tmp/out" 2>"$tmp/err"); rc=$?
  check "'$bad' exits 2" '[ $rc -eq 2 ]'
  check "'$bad' gives one line" '[ "$(wc -l <"$tmp/err")" -eq 1 ]'
  check "'$bad' prints nothing on stdout" '[ ! -s "$tmp/out" ]'
done
"$plot" $'--width=1\n2' 2>"$tmp/err"
check "a value is quoted on one line" 'grep -qF "'"'"'1\n2'"'"'" "$tmp/err"'

exit $fail
