#!/usr/bin/env bash
# Where jtx-topeni-plot's picture goes: a regular file is replaced whole or left as it was (a
# full disk included), a symbolic link stays a link, a FIFO or a device is written into and never
# replaced, a folder is refused. No display: the program draws on the offscreen platform.
set -u
plot_bin=$(realpath "$1")
sim=$(realpath "$2")
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
small="$tmp/small"
cleanup() {
  mountpoint -q "$small" 2>/dev/null && umount -l "$small"
  rm -rf "$tmp"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$tmp"
# Bounded: a program that waits for a reader that never comes fails the check instead.
plot() { timeout 120 "$plot_bin" "$@"; }

# A run long enough for a picture of some hundred kilobytes, and that picture as a file.
"$sim" --duration 3600 --sample 1000 --targets --target 1=24 >"$tmp/run" || { echo "FAIL: sim"; exit 1; }
plot -o "$tmp/ref.svg" "$tmp/run" && plot -o "$tmp/ref.png" "$tmp/run" ||
  { echo "FAIL: the reference pictures"; exit 1; }
one_line() {  # stderr file, expected text after "jtx-topeni-plot: "
  [ "$(wc -l <"$1")" -eq 1 ] && [ "$(cat "$1")" = "jtx-topeni-plot: $2" ]
}

# /dev/full: a write failure with its reason, exit 1, and /dev/full still the device.
plot -o /dev/full "$tmp/run" 2>"$tmp/err"; rc=$?
check "/dev/full exits 1 (got $rc)" '[ $rc -eq 1 ]'
check "/dev/full says why ($(cat "$tmp/err"))" \
  'one_line "$tmp/err" "cannot write '"'"'/dev/full'"'"': No space left on device"'
check "/dev/full stays a character device" '[ -c /dev/full ] && [ ! -L /dev/full ]'
# A program that replaced it must not leave the machine without it.
if [ ! -c /dev/full ] && [ "$(id -u)" -eq 0 ]; then
  rm -f /dev/full && mknod -m 666 /dev/full c 1 7
fi
check "nothing is left beside /dev/full" '[ -z "$(ls -A /dev | grep "^\.full\.")" ]'

# A FIFO with a reader gets the whole picture, as PNG or SVG by its name, and stays a FIFO.
for ext in svg png; do
  mkfifo "$tmp/pipe.$ext"
  # Bounded: a FIFO replaced by a file would leave its reader waiting for ever.
  timeout 60 cat "$tmp/pipe.$ext" >"$tmp/got.$ext" &
  reader=$!
  plot -o "$tmp/pipe.$ext" "$tmp/run" 2>"$tmp/err"; rc=$?
  wait "$reader"
  check "a FIFO ($ext) exits 0 (got $rc: $(cat "$tmp/err"))" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
  check "a FIFO ($ext) gets the whole picture" 'cmp -s "$tmp/got.$ext" "$tmp/ref.$ext"'
  check "a FIFO ($ext) stays a FIFO" '[ -p "$tmp/pipe.$ext" ]'
done
# One whose reader leaves early: a write failure, not a death by SIGPIPE.
timeout 60 head -c 100 "$tmp/pipe.svg" >/dev/null &
reader=$!
plot -o "$tmp/pipe.svg" "$tmp/run" 2>"$tmp/err"; rc=$?
wait "$reader"
check "a FIFO whose reader leaves exits 1 (got $rc)" '[ $rc -eq 1 ]'
check "a FIFO whose reader leaves says why ($(cat "$tmp/err"))" \
  'one_line "$tmp/err" "cannot write '"'"'$tmp/pipe.svg'"'"': Broken pipe"'
check "that FIFO stays a FIFO" '[ -p "$tmp/pipe.svg" ]'

# /dev/stdout into a pipe: the picture goes down the pipe.
plot -o /dev/stdout "$tmp/run" 2>"$tmp/err" | cat >"$tmp/stdout.svg"
check "/dev/stdout into a pipe gets the picture" 'cmp -s "$tmp/stdout.svg" "$tmp/ref.svg"'
# With standard output closed, /dev/stdout is /dev/null, never a file the program opened.
plot -o /dev/stdout "$tmp/run" >&- 2>"$tmp/err"; rc=$?
check "/dev/stdout closed goes nowhere, exit 0 (got $rc: $(cat "$tmp/err"))" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'

# A symbolic link to a picture stays a link; the picture it leads to is replaced. A link to
# nothing yet makes the file it names.
mkdir "$tmp/real"
echo old >"$tmp/real/p.svg"
ln -s real/p.svg "$tmp/link.svg"
ln -s real/new.svg "$tmp/dangling.svg"
for link in link.svg dangling.svg; do
  plot -o "$tmp/$link" "$tmp/run"; rc=$?
  check "$link exits 0" '[ $rc -eq 0 ]'
  check "$link stays a link" '[ -L "$tmp/$link" ]'
  check "$link leads to the picture" 'cmp -s "$tmp/$link" "$tmp/ref.svg"'
done
check "the links' folder holds the two pictures only" '[ "$(ls -A "$tmp/real" | tr "\n" " ")" = "new.svg p.svg " ]'

# A folder is refused.
plot -o "$tmp/real" "$tmp/run" 2>"$tmp/err"; rc=$?
check "a folder exits 1 saying why ($(cat "$tmp/err"))" \
  '[ $rc -eq 1 ] && one_line "$tmp/err" "cannot write '"'"'$tmp/real'"'"': Is a directory"'
check "the folder stays a folder" '[ -d "$tmp/real" ] && [ ! -L "$tmp/real" ]'

# A disk that fills up (a tmpfs of its own, as root): exit 1 with the reason, an existing picture
# as it was, a new one never made, nothing else left, whatever room there was.
mkdir "$small"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the full disk: not root, so no tmpfs can be mounted"
elif ! mount -t tmpfs -o size=2m tmpfs "$small" 2>"$tmp/err"; then
  echo "SKIP: the full disk: mount of a tmpfs: $(cat "$tmp/err")"
else
  for room in 0 8 64 128; do
    for ext in svg png; do
      rm -f "$small"/* "$small"/.[!.]*
      echo keep >"$small/old.$ext"
      # All the room there is, then $room KiB of it given back.
      dd if=/dev/zero of="$small/filler" bs=4k 2>/dev/null
      truncate -s "-${room}K" "$small/filler"
      for name in old new; do
        plot -o "$small/$name.$ext" "$tmp/run" 2>"$tmp/err"; rc=$?
        check "$name.$ext with $room KiB free exits 1 (got $rc)" '[ $rc -eq 1 ]'
        check "$name.$ext with $room KiB free says why ($(cat "$tmp/err"))" \
          'one_line "$tmp/err" "cannot write '"'"'$small/$name.$ext'"'"': No space left on device"'
      done
      check "old.$ext with $room KiB free is as it was" '[ "$(cat "$small/old.$ext")" = keep ]'
      check "with $room KiB free nothing else is left ($(ls -A "$small" | tr "\n" " "))" \
        '[ "$(ls -A "$small" | tr "\n" " ")" = "filler old.$ext " ]'
    done
  done
  # The same disk with room enough: the picture whole.
  rm -f "$small/filler"
  plot -o "$small/old.svg" "$tmp/run"; rc=$?
  check "with room enough the picture is written whole" '[ $rc -eq 0 ] && cmp -s "$small/old.svg" "$tmp/ref.svg"'
fi

exit $fail
