#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks what lands there: exactly the expected
# files; a launcher entry that validates and points at the installed program and icon; icons of
# the size their folders claim, each the 32 x 32 picture enlarged without smoothing; AppStream
# metadata that validates and names this version; manual pages that render without a warning,
# one for every program; the copyright and changelog as Debian wants them; and programs that run
# from the prefix (the simulator, the measures of its output, and the plot program drawing it).
# Usage: check-install-tree.sh BUILD_DIR [CMAKE]
set -euo pipefail

build=${1:?usage: check-install-tree.sh BUILD_DIR [CMAKE]}
cmake=${2:-cmake}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream man:man-db \
  lexgrog:man-db convert:imagemagick compare:imagemagick dpkg-parsechangelog:dpkg-dev; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "${tool%%:*} is missing (Debian package ${tool#*:}; scripts/install-deps.sh)"
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$version" = "$project_version" ] ||
  fail "packaging/changelog's newest entry is $version, the project is $project_version"

programs=(jtx-topeni jtx-topeni-sim jtx-topeni-plot jtx-topeni-measure)
icon_sizes=(32 48 64 128 256)
metainfo=share/metainfo/cz.jtx.topeni.metainfo.xml
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
trend_module=$libdir/jtx-topeni/modules/jtx-trend-windows.so
expected=(
  "$trend_module"
  share/applications/jtx-topeni.desktop
  "$metainfo"
  share/doc/jtx-topeni/copyright
  share/doc/jtx-topeni/changelog.gz
)
for program in "${programs[@]}"; do
  expected+=("bin/$program" "share/man/man1/$program.1.gz")
done
for size in "${icon_sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/jtx-topeni.png")
done
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected list (- expected, + installed)"
fi

for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# The window program finds the module of its trend windows relative to itself.
nm -D --defined-only "$prefix/$trend_module" | grep -q ' T jtx_make_trend_view$' ||
  fail "$trend_module does not make trend windows"

# --- the launcher entry ---
entry=$prefix/share/applications/jtx-topeni.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed entry"

# One key of the [Desktop Entry] group.
key() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$entry"
}
[ "$(key Name)" = "JTX-topení" ] || fail "Name is '$(key Name)', not 'JTX-topení'"
[ "$(key Type)" = "Application" ] || fail "Type is '$(key Type)'"
exec_line=$(key Exec)
exec_program=${exec_line%% *}
[ -x "$prefix/bin/$exec_program" ] || fail "Exec=$exec_line names no installed program"
icon=$(key Icon)
case ";$(key Categories)" in
  *";Education;"* | *";Science;"*) ;;
  *) fail "Categories=$(key Categories) has neither Education nor Science" ;;
esac
# The window manager matches the running window to the entry by its class.
[ "$(key StartupWMClass)" = "jtx-topeni" ] || fail "StartupWMClass is '$(key StartupWMClass)'"
for k in 'Keywords' 'Keywords\[en\]'; do
  [ -n "$(key "$k")" ] || fail "the entry has no $k="
done

# --- the icons: the same picture at every size, enlarged without smoothing ---
# A PNG's IHDR holds width and height as big-endian 32-bit numbers at bytes 16..23.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$1 is no PNG"
  od -An -tu1 -j16 -N8 "$1" | tr -s ' ' | sed 's/^ //'
}
original=$prefix/share/icons/hicolor/32x32/apps/$icon.png
[ -f "$original" ] || fail "Icon=$icon names no 32 x 32 icon in the hicolor theme"
for size in "${icon_sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ "$(png_size "$png")" = "0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] ||
    fail "$png is not $size x $size (IHDR bytes: $(png_size "$png"))"
  # A whole factor repeats each pixel as a block (ImageMagick's -scale); 48 takes the nearest
  # pixel (-sample). Any smoothing would add colours that differ here.
  if [ $((size % 32)) -eq 0 ]; then
    convert "$original" -scale "$((size * 100 / 32))%" "$prefix/reference.png"
  else
    convert "$original" -sample "${size}x${size}" "$prefix/reference.png"
  fi
  differing=$(compare -metric AE "$png" "$prefix/reference.png" null: 2>&1) || true
  rm -f "$prefix/reference.png"
  [ "$differing" = 0 ] ||
    fail "the ${size}x${size} icon is not the 32 x 32 one enlarged without smoothing ($differing pixels differ)"
done

# --- the AppStream metadata ---
# Offline: the screenshot's address is not fetched.
validation=$(appstreamcli validate --pedantic --no-net --explain "$prefix/$metainfo" 2>&1) || {
  echo "$validation" >&2
  fail "appstreamcli rejects $metainfo"
}
if grep -Eq '^[EWIP]: ' <<<"$validation"; then
  echo "$validation" >&2
  fail "appstreamcli has remarks on $metainfo"
fi
tree_validation=$(appstreamcli validate-tree --pedantic --no-net "$prefix" 2>&1) || {
  echo "$tree_validation" >&2
  fail "appstreamcli validate-tree rejects the installed tree"
}
grep -qx '  <id>cz.jtx.topeni</id>' "$prefix/$metainfo" || fail "$metainfo does not have the id cz.jtx.topeni"
grep -qx '  <launchable type="desktop-id">jtx-topeni.desktop</launchable>' "$prefix/$metainfo" ||
  fail "$metainfo does not launch jtx-topeni.desktop"
release_date=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Date)" +%F)
grep -q "<release version=\"$version\" date=\"$release_date\">" "$prefix/$metainfo" ||
  fail "$metainfo has no release $version dated as the changelog's newest entry"

# gzip -9n, as Debian wants: no name and no time stamp in the header, the highest level.
gzip_9n() {
  [ "$(od -An -tx1 -N10 "$1" | tr -d ' \n')" = "1f8b0800000000000203" ] ||
    fail "$1 is not made by gzip -9n (header $(od -An -tx1 -N10 "$1"))"
}

# --- the manual pages ---
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1.gz
  gzip_9n "$page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $program(1): $warnings"
  whatis=$(lexgrog "$page" | sed -n 's/^[^:]*: "\(.*\)"$/\1/p')
  [[ $whatis == "$program - "?* && $whatis != *"manual page for"* ]] ||
    fail "$program(1) has no useful NAME line: '$whatis'"
  zcat "$page" | grep -q "^\.TH .* \"$program $version\"" ||
    fail "$program(1) does not name version $version in its header"
done
# A page made from --help: every option of --help in it, and the hand-written sections after them.
# Usage: page_from_help PROGRAM SECTION...
page_from_help() {
  local program=$1 page option section
  shift
  page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/$program.1.gz")
  while read -r option; do
    grep -q -- "^ *$option" <<<"$page" || fail "$program(1) lacks $option of --help"
  done < <("$prefix/bin/$program" --help | grep -o '^  -[-a-z]*')
  for section in SYNOPSIS DESCRIPTION "$@" 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$page" || fail "$program(1) has no $section section"
  done
}
page_from_help jtx-topeni-sim OUTPUT
page_from_help jtx-topeni-plot INPUT
page_from_help jtx-topeni-measure INPUT MEASURES OUTPUT

# --- copyright and changelog ---
copyright=$prefix/share/doc/jtx-topeni/copyright
[ "$(head -1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
  fail "the copyright file's notice differs from LICENSE's"
# The stand-alone licence paragraph: " ." lines are empty ones, the rest indented by one space.
license_text=$(awk 'prev == "" && $0 == "License: MIT" { on = 1; next }
  on && /^ / { print; next } on { exit } { prev = $0 }' "$copyright" | sed 's/^ \.$//; s/^ //')
[ -n "$license_text" ] || fail "the copyright file has no stand-alone License: MIT paragraph"
[ "$license_text" = "$(sed '1,/^Copyright /d' "$source_dir/LICENSE" | sed '/./,$!d')" ] ||
  fail "the licence text in the copyright file differs from LICENSE"
changelog=$prefix/share/doc/jtx-topeni/changelog.gz
gzip_9n "$changelog"
cmp -s <(zcat "$changelog") "$source_dir/packaging/changelog" ||
  fail "changelog.gz is not packaging/changelog"

# --- the installed simulator runs on its own: a header and one row per run of the first second ---
out=$("$prefix/bin/jtx-topeni-sim" --duration 1)
header=$(head -1 <<<"$out")
[[ $header == t_ms,task,* ]] || fail "jtx-topeni-sim printed no CSV header: $header"
rows=$(($(wc -l <<<"$out") - 1))
[ "$rows" -gt 0 ] || fail "jtx-topeni-sim printed no rows for one second"

# --- the installed measures read the simulator's run, and know their version ---
measured=$("$prefix/bin/jtx-topeni-sim" --duration 60 --sample 1000 --targets |
  "$prefix/bin/jtx-topeni-measure" --format csv) ||
  fail "the installed jtx-topeni-measure could not measure the simulator's run"
grep -q '^standard input,branch1,,duration,60,s$' <<<"$measured" ||
  fail "jtx-topeni-measure gave no duration of branch 1"
[ "$("$prefix/bin/jtx-topeni-measure" --version)" = "jtx-topeni-measure $version" ] ||
  fail "jtx-topeni-measure --version does not name version $version"

# --- the installed plot program draws the simulator's run, without a display ---
(cd "$prefix" && "$prefix/bin/jtx-topeni-sim" --duration 60 --sample 1000 |
  env -u DISPLAY XDG_RUNTIME_DIR="$prefix" "$prefix/bin/jtx-topeni-plot" -o "$prefix/run.svg") ||
  fail "the installed jtx-topeni-plot could not draw the simulator's run"
grep -q '<svg' "$prefix/run.svg" || fail "jtx-topeni-plot wrote no SVG"
rm -f "$prefix/run.svg"

echo "install tree OK: ${#expected[@]} files under a scratch prefix"
