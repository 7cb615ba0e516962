#!/usr/bin/env bash
# -h, --help and --version of the three programs: each prints to the standard output and exits
# with 0, the window program without a display and without opening a window; the version is the
# project's.
set -u
version=$1
shift
fail=0
check() {  # description, condition
  if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$tmp"
for program in "$@"; do
  name=$(basename "$program")
  for option in --help -h; do
    timeout 20 "$program" "$option" >"$tmp/out" 2>"$tmp/err"; rc=$?
    check "$name $option exits 0 ($rc: $(head -c 200 "$tmp/err"))" '[ $rc -eq 0 ] && [ ! -s "$tmp/err" ]'
    check "$name $option prints its usage" 'head -1 "$tmp/out" | grep -q "^Usage: $name "'
    check "$name $option names --help and --version" \
      'grep -qF -- "-h, --help" "$tmp/out" && grep -qF -- "--version" "$tmp/out"'
  done
  timeout 20 "$program" --version >"$tmp/out" 2>"$tmp/err"; rc=$?
  check "$name --version prints '$name $version' ($(cat "$tmp/out"))" \
    '[ $rc -eq 0 ] && [ "$(cat "$tmp/out")" = "$name $version" ] && [ ! -s "$tmp/err" ]'
  timeout 20 "$program" --version >/dev/full 2>"$tmp/err"; rc=$?
  check "$name --version into a full disk exits 1" '[ $rc -eq 1 ]'
done
exit $fail
