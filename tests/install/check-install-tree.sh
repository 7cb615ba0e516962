#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks what lands there: exactly the expected
# files, a launcher entry that validates and points at the installed program and icon, an icon of
# the size its folder claims, and programs that run from the prefix.
# Usage: check-install-tree.sh BUILD_DIR [CMAKE]
set -euo pipefail

build=${1:?usage: check-install-tree.sh BUILD_DIR [CMAKE]}
cmake=${2:-cmake}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is missing (Debian package desktop-file-utils)"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/jtx-topeni
  bin/jtx-topeni-sim
  share/applications/jtx-topeni.desktop
  share/icons/hicolor/32x32/apps/jtx-topeni.png
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected list (- expected, + installed)"
fi

for program in bin/jtx-topeni bin/jtx-topeni-sim; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done

entry=$prefix/share/applications/jtx-topeni.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed entry"

# One key of the [Desktop Entry] group, unlocalized.
key() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$entry"
}
[ "$(key Name)" = "JTX-topení" ] || fail "Name is '$(key Name)', not 'JTX-topení'"
[ "$(key Type)" = "Application" ] || fail "Type is '$(key Type)'"
exec_line=$(key Exec)
exec_program=${exec_line%% *}
[ -x "$prefix/bin/$exec_program" ] || fail "Exec=$exec_line names no installed program"
icon=$(key Icon)
[ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] ||
  fail "Icon=$icon names no icon in the hicolor theme"
case ";$(key Categories)" in
  *";Education;"* | *";Science;"*) ;;
  *) fail "Categories=$(key Categories) has neither Education nor Science" ;;
esac
# The window manager matches the running window to the entry by its class.
[ "$(key StartupWMClass)" = "jtx-topeni" ] || fail "StartupWMClass is '$(key StartupWMClass)'"

# A PNG's IHDR holds width and height as big-endian 32-bit numbers at bytes 16..23.
png=$prefix/share/icons/hicolor/32x32/apps/$icon.png
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 32 0 0 0 32" ] || fail "$png is not 32 x 32 (IHDR bytes: $size)"

# The installed simulator runs on its own: a header and one row per run of the first second.
out=$("$prefix/bin/jtx-topeni-sim" --duration 1)
header=$(head -1 <<<"$out")
[[ $header == t_ms,task,* ]] || fail "jtx-topeni-sim printed no CSV header: $header"
rows=$(($(wc -l <<<"$out") - 1))
[ "$rows" -gt 0 ] || fail "jtx-topeni-sim printed no rows for one second"

echo "install tree OK: ${#expected[@]} files under a scratch prefix"
