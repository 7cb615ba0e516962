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
check "--help names every option" '(for o in "-o FILE" "--format FORMAT" "--branch N" "--pumps" "--width PX" "--height PX" "--title TEXT" "--label TEXT" "-h, --help" "--version"; do grep -qF -- "$o" "$tmp/out" || exit 1; done)'
"$plot" -h >"$tmp/out-h" 2>&1; rc=$?
check "-h is --help" '[ $rc -eq 0 ] && cmp -s "$tmp/out" "$tmp/out-h"'
"$plot" --version >"$tmp/out" 2>"$tmp/err"; rc=$?
check "--version prints the program and its version ($(cat "$tmp/out"))" \
  '[ $rc -eq 0 ] && grep -qxE "jtx-topeni-plot [0-9]+\.[0-9]+\.[0-9]+" "$tmp/out" && [ ! -s "$tmp/err" ]'

# Every form the simulator writes draws, from standard input or a file; without -o the SVG goes
# to the standard output when that is not a terminal, and no file is made.
run=(--duration 600 --target 1=24 --at 100000:2=abc --at 300000:2=18)
forms=("" "--targets" "--sample 1000" "--sample 1000 --targets" "--format jsonl"
       "--format jsonl --targets --sample 5000")
for form in "${forms[@]}"; do
  # shellcheck disable=SC2086
  "$sim" "${run[@]}" $form >"$tmp/run" || { echo "FAIL: the simulator ran"; fail=1; }
  (cd "$tmp" && rm -f plot.svg && "$plot" --title "Běh $form" <"$tmp/run" >"$tmp/out.svg" \
    2>"$tmp/err"); rc=$?
  check "'$form' from standard input exits 0" '[ $rc -eq 0 ]'
  check "'$form' prints nothing" '[ ! -s "$tmp/err" ]'
  check "'$form' gives a valid SVG on the standard output" 'svg_ok "$tmp/out.svg" 1200 1600 "Běh $form"'
  check "'$form' makes no plot.svg" '[ ! -e "$tmp/plot.svg" ]'
done
# On a terminal the picture goes to plot.svg (plot.pdf for --format pdf), and one line says so.
if command -v script >/dev/null; then
  for format in svg pdf; do
    rm -f "$tmp/plot.$format"
    (cd "$tmp" && script -qec "'$plot' --format $format '$tmp/run'" /dev/null >"$tmp/tty" 2>&1)
    check "on a terminal --format $format writes plot.$format and says so ($(tr -d '\r' <"$tmp/tty"))" \
      '[ -s "$tmp/plot.$format" ] && [ "$(tr -d "\r" <"$tmp/tty")" = "jtx-topeni-plot: wrote plot.$format" ]'
  done
else
  echo "note: no script(1); the terminal case is left out"
fi
"$plot" -o "$tmp/run.png" --width 900 --height 1000 "$tmp/run"; rc=$?
check "a file to PNG exits 0" '[ $rc -eq 0 ]'
check "the PNG has the asked size" '[ "$(png_size "$tmp/run.png")" = "900 1000" ]'
"$plot" -o "$tmp/dash.svg" --width=720 --height=1200 - <"$tmp/run"; rc=$?
check "'-' and --name=value forms work" '[ $rc -eq 0 ] && svg_ok "$tmp/dash.svg" 720 1200 ""'

# The format follows the name's extension, in any case; --format overrides; one it cannot write
# is a bad option, and nothing is written.
magic() { head -c "$2" "$1" | od -An -c | tr -d ' \n'; }
"$sim" --duration 60 --sample 1000 --targets >"$tmp/short"
"$plot" -o "$tmp/Run.PNG" "$tmp/short"; rc=$?
check "-o Run.PNG is a PNG" '[ $rc -eq 0 ] && [ "$(magic "$tmp/Run.PNG" 4)" = "211PNG" ]'
"$plot" -o "$tmp/run.pdf" "$tmp/short"; rc=$?
check "-o run.pdf is a PDF" '[ $rc -eq 0 ] && [ "$(head -c 5 "$tmp/run.pdf")" = "%PDF-" ]'
"$plot" -o "$tmp/noext" "$tmp/short"; rc=$?
check "a name without an extension is SVG" '[ $rc -eq 0 ] && svg_ok "$tmp/noext" 1200 1600 ""'
for bad in run.jpg run.gif run.svg.gz; do
  "$plot" -o "$tmp/$bad" "$tmp/short" >"$tmp/out" 2>"$tmp/err"; rc=$?
  check "-o $bad exits 2 with one line naming it ($(cat "$tmp/err"))" \
    '[ $rc -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qF "$bad" "$tmp/err" && [ ! -e "$tmp/$bad" ]'
done
"$plot" --format png -o "$tmp/run.jpg" "$tmp/short"; rc=$?
check "--format png -o run.jpg writes a PNG there" '[ $rc -eq 0 ] && [ "$(magic "$tmp/run.jpg" 4)" = "211PNG" ]'
"$plot" --format=pdf "$tmp/short" >"$tmp/stdout.pdf"; rc=$?
check "--format=pdf to the standard output" '[ $rc -eq 0 ] && [ "$(head -c 5 "$tmp/stdout.pdf")" = "%PDF-" ]'

# --branch N and --pumps draw only those charts, in the plant's order, 400 pixels each by default.
charts_of() {  # svg: the charts' titles, in order
  /usr/bin/python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
texts = [''.join(t.itertext()) for t in root.iter() if t.tag.endswith('text')]
print(' | '.join(t for t in texts if t.startswith('Průběh – ')), root.get('viewBox'))
PY
}
"$plot" --branch 1 -o "$tmp/b1.svg" "$tmp/short"; rc=$?
check "--branch 1 draws branch 1 alone ($(charts_of "$tmp/b1.svg"))" \
  '[ $rc -eq 0 ] && [ "$(charts_of "$tmp/b1.svg")" = "Průběh – větev 1 0 0 1200 400" ]'
"$plot" --pumps --branch=3 -o "$tmp/b3p.svg" "$tmp/short"; rc=$?
check "--pumps --branch 3 draws branch 3 and the pumps ($(charts_of "$tmp/b3p.svg"))" \
  '[ $rc -eq 0 ] && [ "$(charts_of "$tmp/b3p.svg")" = "Průběh – větev 3 | Průběh – čerpadla 0 0 1200 800" ]'

# Text and lines follow the picture's size: twice the picture, twice the text; the smallest page
# that works keeps every label whole; a smaller one is refused, naming the smallest.
text_sizes() {  # svg: the font sizes of the elements that hold text
  /usr/bin/python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
sizes = set()
for t in root.iter():
    if t.tag.endswith('text') and t.get('font-size') and ''.join(t.itertext()).strip():
        sizes.add(float(t.get('font-size')))
print(' '.join('%g' % s for s in sorted(sizes)))
PY
}
whole_labels() {  # svg: no label cut short with "..."
  /usr/bin/python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
cut = [''.join(t.itertext()) for t in root.iter() if t.tag.endswith('text') and ''.join(t.itertext()).endswith(('...', '…'))]
sys.exit('cut: ' + ', '.join(cut) if cut else 0)
PY
}
"$plot" -o "$tmp/n.svg" "$tmp/run"
"$plot" --width 2400 --height 3200 -o "$tmp/big.svg" "$tmp/run"
double=$(text_sizes "$tmp/n.svg" | awk '{for (i = 1; i <= NF; i++) printf "%s%g", (i > 1 ? " " : ""), 2 * $i}')
check "at 2400 x 3200 the text is twice as large ($(text_sizes "$tmp/big.svg") against $(text_sizes "$tmp/n.svg"))" \
  '[ -n "$double" ] && [ "$(text_sizes "$tmp/big.svg")" = "$double" ]'
"$plot" --width 720 --height 960 -o "$tmp/least.svg" "$tmp/run"; rc=$?
check "720 x 960 draws four charts with every label whole" '[ $rc -eq 0 ] && whole_labels "$tmp/least.svg"'
"$plot" --branch 2 --width 800 --height 400 --title "Větev 2" -o "$tmp/one.svg" "$tmp/run"; rc=$?
check "one chart at 800 x 400 with a title, every label whole" '[ $rc -eq 0 ] && whole_labels "$tmp/one.svg"'
"$plot" --width 800 --height 400 -o "$tmp/small.svg" "$tmp/run" >"$tmp/out" 2>"$tmp/err"; rc=$?
check "800 x 400 for four charts is refused with the smallest that works ($(cat "$tmp/err"))" \
  '[ $rc -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qF "720 x 960" "$tmp/err" && [ ! -e "$tmp/small.svg" ]'

# One row draws what there is: a dot of each value, not empty charts.
"$sim" --duration 0 --sample 1000 --targets --target 1=24 >"$tmp/one-row"
"$plot" --branch 1 -o "$tmp/one-row.png" "$tmp/one-row"; rc=$?
dots() {  # png rgb: pixels of that colour (the picture is 8-bit RGB, Sub-filtered rows)
  /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
want = bytes.fromhex(sys.argv[2])
pos, idat, width, height = 8, b'', 0, 0
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height = struct.unpack('>II', body[:8])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
raw, stride, n = zlib.decompress(idat), width * 3 + 1, 0
for y in range(height):
    row = bytearray(raw[y * stride + 1:(y + 1) * stride])
    assert raw[y * stride] == 1  # Sub
    for i in range(3, len(row)):
        row[i] = (row[i] + row[i - 3]) & 0xFF
    n += sum(1 for x in range(width) if row[3 * x:3 * x + 3] == want)
print(n)
PY
}
check "one row exits 0 and draws its temperature as a dot ($(dots "$tmp/one-row.png" D55E00) pixels)" \
  '[ $rc -eq 0 ] && [ "$(dots "$tmp/one-row.png" D55E00)" -ge 20 ]'

# One run draws as it did before runs could be drawn over one another, byte for byte: the
# reference is the picture the plot program made then (on Debian 12's Qt and fonts; where those
# change, look at both pictures and make it anew with the command below).
"$sim" --duration 120 --sample 1000 --targets --at 20000:1=abc --at 40000:1=23 >"$tmp/ref-run"
gzip -dc "$(dirname "${BASH_SOURCE[0]}")/one-run.svg.gz" >"$tmp/ref.svg"
"$plot" --width 720 --height 960 <"$tmp/ref-run" >"$tmp/one-run.svg"; rc=$?
check "one run draws as before, byte for byte" '[ $rc -eq 0 ] && cmp -s "$tmp/ref.svg" "$tmp/one-run.svg"'
"$plot" --width 720 --height 960 --label "a name" -o "$tmp/one-label.svg" "$tmp/ref-run"
check "a label of one run changes nothing" 'cmp -s "$tmp/ref.svg" "$tmp/one-label.svg"'

# Several runs over one another, each from its own start: a run whose record begins at 300 s
# draws from 0 on the same axis, which is as long as the longest run (20 min); the legend names
# each run by its label, the file's name or "standard input".
texts_of() {  # svg: every text, one a line
  /usr/bin/python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for t in root.iter():
    if t.tag.endswith('text'):
        print(''.join(t.itertext()).strip())
PY
}
"$sim" --duration 600 --sample 1000 --targets --at 100000:1=24 >"$tmp/a.csv"
"$sim" --duration 1500 --sample 1000 --targets --target 1=22 |
  awk -F, 'NR == 1 || $1 >= 300000' >"$tmp/late.csv"
(cd "$tmp" && "$plot" --label "první" -o two.svg a.csv - <late.csv 2>"$tmp/err"); rc=$?
check "two runs draw ($(cat "$tmp/err"))" '[ $rc -eq 0 ] && svg_ok "$tmp/two.svg" 1200 1600 ""'
check "the legend names the runs by label and as the standard input" \
  '[ "$(texts_of "$tmp/two.svg" | grep -cxF "první")" -eq 4 ] && [ "$(texts_of "$tmp/two.svg" | grep -cxF "standard input")" -eq 4 ]'
longest() { texts_of "$1" | sed -n 's/^\([0-9][0-9]*\) min$/\1/p' | sort -n | tail -1; }
check "the time axis runs from 0 to the longest run's 20 min ($(longest "$tmp/two.svg") min)" \
  '[ "$(longest "$tmp/two.svg")" = 20 ] && texts_of "$tmp/two.svg" | grep -x "0 min" >/dev/null'
(cd "$tmp" && "$plot" --branch 1 -o three.png a.csv late.csv ref-run); rc=$?
check "three runs to PNG" '[ $rc -eq 0 ] && [ "$(png_size "$tmp/three.png")" = "1200 400" ]'
(cd "$tmp" && "$plot" --branch 1 -o names.svg a.csv late.csv)
check "without --label the legend names each file" \
  'texts_of "$tmp/names.svg" | grep -xF a.csv >/dev/null && texts_of "$tmp/names.svg" | grep -xF late.csv >/dev/null'
# Bad input in any of them: one line naming that file and its line, exit 1, nothing written.
{ head -3 "$tmp/a.csv"; sed -n 4p "$tmp/a.csv" | sed 's/^\([0-9]*\),sample,/\1,sample,x/'; } >"$tmp/bad.csv"
(cd "$tmp" && "$plot" -o bad-two.svg a.csv bad.csv >"$tmp/stdout" 2>"$tmp/err"); rc=$?
check "a bad second input exits 1 with one line naming it and its line ($(cat "$tmp/err"))" \
  '[ $rc -eq 1 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qx "jtx-topeni-plot: '"'"'bad.csv'"'"': line 4: .*" "$tmp/err"'
check "a bad second input writes nothing" '[ ! -e "$tmp/bad-two.svg" ] && [ ! -s "$tmp/stdout" ]'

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
for bad in "--bogus" "--width 100" "--width abc" "--height 9000" "-o" "--title" "- -" \
           "--label" "--label a --label b" "--label a --label b --label c x y" \
           "--help=x" "-x" "--version=1" "--branch 4" "--branch" "--pumps=1" "--format jpg" \
           "--format"; do
  # shellcheck disable=SC2086
  (cd "$tmp" && "$plot" $bad <"$tmp/good" >"$tmp/out" 2>"$tmp/err"); rc=$?
  check "'$bad' exits 2" '[ $rc -eq 2 ]'
  check "'$bad' gives one line" '[ "$(wc -l <"$tmp/err")" -eq 1 ]'
  check "'$bad' prints nothing on stdout" '[ ! -s "$tmp/out" ]'
done
"$plot" $'--width=1\n2' 2>"$tmp/err"
check "a value is quoted on one line" 'grep -qF "'"'"'1\n2'"'"'" "$tmp/err"'

exit $fail
