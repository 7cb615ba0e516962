#!/usr/bin/env bash
# Checks the Debian package with lintian (no tag of any level may show), installs it with apt,
# checks the installed files, the hardening of the programs, their manual pages and the AppStream
# metadata, checks that everything the installed programs load at run time is reachable from the
# package's declared dependencies (what a fresh machine would pull in), starts /usr/bin/jtx-topeni
# under Xvfb and openbox, waits for its window, closes it and expects exit code 0, runs the
# installed simulator, measures its output and draws it with the installed plot program, and
# removes the package again.
# Needs root (or sudo). Usage: package-check.sh FILE.deb
set -euo pipefail

deb=${1:?usage: package-check.sh FILE.deb}
[ -f "$deb" ] || {
  echo "FAIL: no package file $deb" >&2
  exit 1
}
title='JTX - topení  DEMO'
package=jtx-topeni
programs=(jtx-topeni jtx-topeni-sim jtx-topeni-plot jtx-topeni-measure)
icon_sizes=(32 48 64 128 256)
metainfo=/usr/share/metainfo/cz.jtx.topeni.metainfo.xml
# The window program loads its trend windows from here when they are first asked for.
trend_module=/usr/lib/jtx-topeni/modules/jtx-trend-windows.so
# Lintian tags accepted on the package, with the reason in packaging/README.md. None today.
accepted_tags=()

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "FAIL: installing a package needs root or sudo" >&2
    exit 1
  }
  sudo=(sudo)
fi

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid='' wm_pid='' app_pid='' installed_here=0

cleanup() {
  local rc=$?
  for pid in $app_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  if [ "$installed_here" = 1 ] && dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq "$package" >/dev/null ||
      echo "warning: could not remove $package" >&2
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "package-check: $*"; }

# apt reads local packages as its own unprivileged user: give it a copy it can read.
cp "$deb" "$work/"
deb_copy=$work/$(basename "$deb")
chmod 644 "$deb_copy"

for tool in lintian hardening-check:devscripts appstreamcli:appstream man:man-db readelf:binutils; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "${tool%%:*} is missing (Debian package ${tool#*:}; scripts/install-deps.sh installs it)"
done

step "lintian --pedantic -E -I $(basename "$deb")"
lintian_args=(--pedantic --display-experimental --display-info
  --fail-on "error,warning,info,pedantic,experimental")
if [ ${#accepted_tags[@]} -gt 0 ]; then
  lintian_args+=(--suppress-tags "$(
    IFS=,
    echo "${accepted_tags[*]}"
  )")
fi
# Lintian remarks on running as root (CI does) on stderr; that is no finding about the package.
if ! lintian "${lintian_args[@]}" "$deb_copy" >"$work/lintian.log" 2>"$work/lintian.err" ||
  [ -s "$work/lintian.log" ]; then
  cat "$work/lintian.log" "$work/lintian.err" >&2
  fail "lintian has findings on the package"
fi

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  step "$package was already installed; it is replaced and removed at the end"
fi

step "apt-get install $(basename "$deb")"
installed_here=1
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb_copy" >"$work/apt.log" 2>&1 ||
  {
    cat "$work/apt.log" >&2
    fail "apt-get install failed"
  }

expected=(/usr/share/applications/jtx-topeni.desktop "$metainfo" "$trend_module"
  "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.gz")
for program in "${programs[@]}"; do
  expected+=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz")
done
for size in "${icon_sizes[@]}"; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/jtx-topeni.png")
done
for f in "${expected[@]}"; do
  [ -e "$f" ] || fail "$f is not on disk after the install"
done
listed=$(dpkg -L "$package" | while read -r f; do [ -d "$f" ] || echo "$f"; done | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$listed" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$listed") >&2 || true
  fail "the package's files differ from the expected list (- expected, + in the package)"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/jtx-topeni.desktop ||
    fail "desktop-file-validate rejects the installed entry"
fi

step "hardening and stripping of the installed programs and the trend windows' module"
for binary in "${programs[@]/#//usr/bin/}" "$trend_module"; do
  # Control-flow protection (-fcf-protection) is not among Debian 12's hardening flags.
  hardening-check --nocfprotection "$binary" >"$work/hardening.log" 2>&1 || {
    cat "$work/hardening.log" >&2
    fail "$binary lacks a hardening feature"
  }
  sections=$(readelf -SW "$binary")
  for section in .comment .symtab .debug_info; do
    ! grep -q " \\$section " <<<"$sections" || fail "$binary still has its $section section"
  done
done

step "manual pages"
for program in "${programs[@]}"; do
  [ "$(man -w "$program" 2>/dev/null)" = "/usr/share/man/man1/$program.1.gz" ] ||
    fail "man does not find the page of $program"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings "$program" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $program(1): $warnings"
done

step "appstreamcli validate $metainfo"
if ! validation=$(appstreamcli validate --pedantic --no-net --explain "$metainfo" 2>&1) ||
  grep -Eq '^[EWIP]: ' <<<"$validation"; then
  echo "$validation" >&2
  fail "appstreamcli has remarks on $metainfo"
fi

# Every package that a fresh machine would install along with ours: the declared dependencies,
# followed recursively (pre-dependencies and dependencies only; recommends are not installed
# everywhere). Alternatives and virtual packages count as reachable.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "$package" 2>/dev/null |
  sed -n 's/^ *\(|\)\?\(PreDepends\|Depends\): *//p; /^[^ ]/p' | tr -d '<>' | sed 's/:.*$//' |
  LC_ALL=C sort -u >"$work/closure"
grep -qx libc6 "$work/closure" || fail "the dependency closure of $package lacks libc6"

# The package that owns a file, with the merged-/usr spelling tried both ways.
owner() {
  local path=$1 real
  real=$(readlink -f "$path")
  for p in "$path" "$real" "${real#/usr}" "/usr${real}"; do
    if dpkg -S "$p" 2>/dev/null | head -1 | sed 's/:.*//; s/,.*//'; then
      return 0
    fi
  done | head -1
}

needed() {
  # $1 names what needs the file, $2 is the file.
  local who=$1 file=$2 pkg
  pkg=$(owner "$file")
  [ -n "$pkg" ] || fail "$who needs $file, which no package owns"
  pkg=${pkg%%:*}
  grep -qx "$pkg" "$work/closure" ||
    fail "$who needs $file from $pkg, which the dependencies of $package do not pull in"
}

libs_of() {
  ldd "$1" | awk '/=> \// {print $3} /^\t\// {print $1}'
  if ldd "$1" | grep -q 'not found'; then
    ldd "$1" >&2
    fail "$1 has a library that is not found"
  fi
}

xcb_plugin=$(dpkg -L libqt6gui6 2>/dev/null | grep '/platforms/libqxcb\.so$' | head -1 || true)
[ -n "$xcb_plugin" ] || fail "Qt's X11 platform plugin (libqxcb.so) is not installed"
# jtx-topeni-plot draws on the offscreen platform.
offscreen_plugin=$(dpkg -L libqt6gui6 2>/dev/null | grep '/platforms/libqoffscreen\.so$' | head -1 || true)
[ -n "$offscreen_plugin" ] || fail "Qt's offscreen platform plugin (libqoffscreen.so) is not installed"
for binary in /usr/bin/jtx-topeni /usr/bin/jtx-topeni-sim /usr/bin/jtx-topeni-plot \
  /usr/bin/jtx-topeni-measure \
  "$trend_module" "$xcb_plugin" "$offscreen_plugin"; do
  count=0
  while read -r lib; do
    needed "$binary" "$lib"
    count=$((count + 1))
  done < <(libs_of "$binary")
  step "$binary: $count shared libraries, all from declared dependencies"
done
# An alternative of fontconfig's could bring another font with other metrics: DejaVu Sans must be
# a dependency of its own.
needed "the window font" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
dpkg-query -W -f='${Depends}' "$package" | tr ',' '\n' | sed 's/^ *//; s/ .*//' |
  grep -qx fonts-dejavu-core || fail "$package does not depend on fonts-dejavu-core directly"

step "installed simulator"
sim_out=$(/usr/bin/jtx-topeni-sim --duration 1) || fail "jtx-topeni-sim --duration 1 failed"
[[ $(head -1 <<<"$sim_out") == t_ms,task,* ]] || fail "jtx-topeni-sim printed no CSV header"
[ "$(wc -l <<<"$sim_out")" -gt 1 ] || fail "jtx-topeni-sim printed no rows for one second"

step "installed measures"
/usr/bin/jtx-topeni-sim --duration 60 --sample 1000 --targets | /usr/bin/jtx-topeni-measure \
  --format csv | grep -q '^standard input,branch1,,duration,60,s$' ||
  fail "jtx-topeni-measure could not measure the simulator's run"

step "installed plot program, without a display"
(cd "$work" && /usr/bin/jtx-topeni-sim --duration 60 --sample 1000 --targets |
  env -u DISPLAY XDG_RUNTIME_DIR="$work" /usr/bin/jtx-topeni-plot -o "$work/run.png") ||
  fail "jtx-topeni-plot could not draw the simulator's run"
[ "$(head -c 8 "$work/run.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "jtx-topeni-plot wrote no PNG"

step "installed program under Xvfb and openbox"
for tool in Xvfb openbox xdotool wmctrl xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
# Xvfb picks a free display itself and tells its number once it accepts connections.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || {
    cat "$work/xvfb.log" >&2
    fail "Xvfb did not start"
  }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

/usr/bin/jtx-topeni >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name "^${title}\$" | head -1) || true
if [ -z "$window" ]; then
  cat "$work/app.log" >&2
  fail "no window titled '$title' within 30 s"
fi
step "window $window titled '$title'"
# The window manager applies the maximized state asynchronously.
for _ in $(seq 50); do
  state=$(xprop -id "$window" _NET_WM_STATE)
  [[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* ]] && break
  sleep 0.1
done
[[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* ]] || fail "window not maximized: $state"

# The trend of branch 1, from the installed module: a right click on Gauge1 (client 300, 180).
sleep 1
read -r origin_x origin_y <<<"$(xwininfo -id "$window" |
  awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
xdotool mousemove $((origin_x + 300)) $((origin_y + 180)) click 3
trend=$(timeout 20 xdotool search --sync --all --pid "$app_pid" --name '^Průběh – větev 1$' |
  head -1) || true
if [ -z "$trend" ]; then
  cat "$work/app.log" >&2
  fail "a right click on Gauge1 opened no trend window (module $trend_module)"
fi
step "trend window $trend from $trend_module"

wmctrl -i -c "$window"
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end within 10 s of closing its window"
fi
set +e
wait "$app_pid"
code=$?
set -e
app_pid=''
[ "$code" -eq 0 ] || {
  cat "$work/app.log" >&2
  fail "the program ended with exit code $code after its window was closed"
}
step "closed, exit code 0"

step "apt-get remove $package"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq "$package" >"$work/apt.log" 2>&1 ||
  {
    cat "$work/apt.log" >&2
    fail "apt-get remove failed"
  }
installed_here=0
[ ! -e /usr/bin/jtx-topeni ] || fail "/usr/bin/jtx-topeni is still there after the removal"
echo "package-check: OK"
