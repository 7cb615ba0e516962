# Shared by the end-to-end checks: a private X server with a window manager, the program under
# test, input through XTEST, screenshots and pixel reading, and the cleanup of every process the
# check started. Sourced by the check scripts; bash only.
#
# Screen reading relies on these facts of the window as laid out at 96 dpi: the client area's
# origin is the top-left pixel of the program's X window (the scrolling frame has no border), and
# every control sits at its box of the form description. Gauges draw with exactly four colours
# inside a black frame: green bar, orange empty part, and the percentage text inverted over them
# (magenta over the bar, blue over the empty part).

set -u -o pipefail

readonly E2E_SKIP=77
readonly E2E_TITLE="JTX - topení  DEMO"
readonly E2E_REPORT_CAPTION="JTX-topení"
readonly E2E_CLASS="jtx-topeni"
# The locale the program runs under; a check registered once more under C proves it does not
# matter.
readonly E2E_LOCALE="${E2E_LOCALE:-C.UTF-8}"

# Boxes of the controls the checks look at: left top width height, client coordinates.
readonly BOX_Gauge1="288 168 25 25" BOX_Gauge2="408 168 25 25" BOX_Gauge3="528 168 25 25"
readonly BOX_Gauge4="112 184 25 25" BOX_Gauge5="168 184 25 25" BOX_Gauge6="224 184 25 25"
readonly BOX_MaskEdit1="360 240 25 21" BOX_MaskEdit2="480 240 25 21"
readonly BOX_MaskEdit3="600 240 25 21" BOX_Edit4="176 120 25 21"
readonly BOX_Image5="88 184 25 25"
# The right and bottom edge of the layout; a larger client area needs no scroll bar.
readonly LAYOUT_RIGHT=697 LAYOUT_BOTTOM=497

# Colours as ImageMagick's txt: format writes them.
readonly C_GREEN="#00FF00" C_ORANGE="#FF8000" C_BLUE="#007FFF" C_MAGENTA="#FF00FF"
readonly C_BLACK="#000000"
# The window colour, and the Fusion style's selection colour (the default style without a desktop
# theme).
readonly C_FACE="#EFEFEF" C_SELECTION="#308CC6"

E2E_NAME=""
E2E_PROGRAM=""
E2E_TMP=""
E2E_SHOTS=""
E2E_XVFB_PID=""
E2E_DISPLAY_NUMBER=""
E2E_SCREEN_W=0
E2E_SCREEN_H=0
E2E_PIDS=()     # every process started here, in start order; stopped in reverse
readonly E2E_KEEP_SHOTS=12  # the last screenshots taken along the way, kept when a check fails
E2E_FAILED=0    # how many checks failed
E2E_RC=""
E2E_APP_ENV=()  # NAME=VALUE settings the program gets besides the clean environment below
E2E_APP_ARGS=()  # the program's arguments

# Progress and results go to stderr, so that they show even from within command substitutions.
e2e_log() { printf '%s [%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$E2E_NAME" "$*" >&2; }
e2e_pass() { e2e_log "ok: $*"; }

# e2e_init NAME PROGRAM: a temp dir, the screenshot folder and the exit trap.
e2e_init() {
  E2E_NAME=$1
  # Absolute: the program is started from the check's own folder.
  E2E_PROGRAM=$(realpath -e -- "$2" 2>/dev/null || echo "$2")
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed (Debian package xvfb); the end-to-end checks need it" >&2
    exit $E2E_SKIP
  fi
  local tool missing=()
  for tool in openbox xdotool wmctrl xprop xwininfo xdpyinfo import convert xclip md5sum; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if ((${#missing[@]})); then
    echo "FAIL: missing tools: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
    exit 1
  fi
  if [[ ! -x $E2E_PROGRAM ]]; then
    echo "FAIL: no program at $E2E_PROGRAM" >&2
    exit 1
  fi
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/jtx-e2e-$E2E_NAME.XXXXXX") || exit 1
  mkdir -m 700 "$E2E_TMP/runtime" "$E2E_TMP/home"
  # Files other than screenshots that explain a failure: copied next to the screenshots.
  mkdir "$E2E_TMP/evidence" "$E2E_TMP/shots"
  E2E_SHOTS="${E2E_SHOTS_DIR:-$PWD/e2e-shots}/$E2E_NAME"
  rm -rf "$E2E_SHOTS"
  trap e2e_cleanup EXIT
  trap 'e2e_log "interrupted"; exit 130' INT TERM HUP
}

e2e_cleanup() {
  local rc=$?
  local i pid
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null
      e2e_wait_gone "$pid" 5 || kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  [[ -n $E2E_TMP && -d $E2E_TMP ]] && rm -rf "$E2E_TMP"
  exit "$rc"
}

# True once PID has ended (or is a zombie waiting to be reaped), within SECONDS.
e2e_wait_gone() {
  local pid=$1 seconds=$2 state
  local deadline=$((SECONDS + seconds))
  while ((SECONDS <= deadline)); do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z || $state == X ]] && return 0
    sleep 0.1
  done
  return 1
}

# e2e_exit_code PID SECONDS: waits for a child of this shell to end and sets E2E_RC to its exit
# code, or to "timeout". (Not in a subshell: only this shell can reap its children.)
e2e_exit_code() {
  local pid=$1 seconds=$2
  if ! e2e_wait_gone "$pid" "$seconds"; then
    E2E_RC=timeout
    return
  fi
  wait "$pid"
  E2E_RC=$?
}

# A failed check: logged, and the screen as it is at that moment saved to the shots folder.
e2e_soft_fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  e2e_log "FAIL: $*"
  mkdir -p "$E2E_SHOTS"
  if e2e_display_is_ours; then
    local file
    file=$(printf '%s/failure-%02d.png' "$E2E_SHOTS" "$E2E_FAILED")
    import -display ":$E2E_DISPLAY_NUMBER" -window root "$file" 2>/dev/null &&
      e2e_log "screenshot of the failure: $file"
  fi
}

# Keeps the evidence: the screenshots taken on the way and the program's stderr.
e2e_save_evidence() {
  mkdir -p "$E2E_SHOTS"
  local f
  for f in "$E2E_TMP"/shots/*.png "$E2E_TMP"/evidence/*; do
    [[ -f $f ]] && cp "$f" "$E2E_SHOTS/"
  done
  for f in "$E2E_TMP"/app-*.log; do
    [[ -s $f ]] || continue
    cp "$f" "$E2E_SHOTS/"
    e2e_log "stderr of the program (${f##*/}), last lines:"
    tail -n 20 "$f" | sed 's/^/    /' >&2
  done
  e2e_log "screenshots are in $E2E_SHOTS:"
  ls -1 "$E2E_SHOTS"/*.png 2>/dev/null | sed 's/^/    /' >&2
}

# A failed check that the rest depends on: the check ends here.
e2e_fail() {
  e2e_soft_fail "$@"
  e2e_save_evidence
  exit 1
}

# The end of a check script.
e2e_finish() {
  if ((E2E_FAILED)); then
    e2e_log "$E2E_FAILED check(s) failed"
    e2e_save_evidence
    exit 1
  fi
  e2e_log "all checks passed"
  exit 0
}

# e2e_check DESCRIPTION COMMAND...: the rest of the script needs it to hold.
e2e_check() {
  local what=$1
  shift
  if "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}
# e2e_expect DESCRIPTION COMMAND...: a failure is recorded and the script goes on.
e2e_expect() {
  local what=$1
  shift
  if "$@"; then e2e_pass "$what"; else e2e_soft_fail "$what"; fi
}

# e2e_expect_pace DESCRIPTION COMMAND...: like e2e_expect, for how soon the plant's runs follow
# one another. Code under AddressSanitizer and UBSan runs several times slower, so there the pace
# is only logged: a slow build is no fault of the program's.
e2e_expect_pace() {
  if [[ ${E2E_SANITIZED:-0} == 1 ]]; then
    local what=$1
    shift
    if "$@"; then e2e_pass "$what"; else e2e_log "not held to it under the sanitizers: $what"; fi
  else
    e2e_expect "$@"
  fi
}

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# e2e_wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; false after the deadline.
e2e_wait_for() {
  local deadline=$(($(e2e_now_ms) + $1 * 1000))
  shift
  while :; do
    "$@" && return 0
    (($(e2e_now_ms) >= deadline)) && return 1
    sleep 0.15
  done
}

# --- the X server and the window manager -------------------------------------------------------

# True while the X server of this check runs and still holds its display's lock.
e2e_display_is_ours() {
  [[ -n $E2E_XVFB_PID ]] || return 1
  kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 1
  [[ $(tr -d ' \n' 2>/dev/null <"/tmp/.X$E2E_DISPLAY_NUMBER-lock") == "$E2E_XVFB_PID" ]]
}

# Starts Xvfb on a free display number in 300..899 (others run servers on this machine too) and
# openbox on it; the screen is E2E_SCREEN (default 1280x1024x24) at 96 dpi. A number taken meanwhile makes Xvfb fail to lock it; another is tried.
e2e_start_x() {
  local attempt n pid i
  for ((attempt = 0; attempt < 30; attempt++)); do
    n=$((300 + (RANDOM + $$ + attempt * 7919) % 600))
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "${E2E_SCREEN:-1280x1024x24}" -dpi 96 -nolisten tcp -noreset \
      >"$E2E_TMP/xvfb-$n.log" 2>&1 &
    pid=$!
    for ((i = 0; i < 150; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      if [[ $(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") == "$pid" ]] &&
        xdpyinfo -display ":$n" >/dev/null 2>&1; then
        E2E_XVFB_PID=$pid
        E2E_DISPLAY_NUMBER=$n
        read -r E2E_SCREEN_W E2E_SCREEN_H <<<"$(xdpyinfo -display ":$n" | awk '/dimensions:/ {sub("x", " ", $2); print $2}')"
        E2E_PIDS+=("$pid")
        export DISPLAY=":$n"
        e2e_log "Xvfb :$n (pid $pid)"
        e2e_start_wm
        return 0
      fi
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  e2e_fail "could not start Xvfb on a free display"
}

e2e_start_wm() {
  HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config" \
    XDG_CACHE_HOME="$E2E_TMP/home/.cache" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
    openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 20 e2e_wm_ready || e2e_fail "openbox did not come up"
}

e2e_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# --- input: only ever to the display this check started ----------------------------------------

e2e_own_display() {
  e2e_display_is_ours || e2e_fail "the X server :$E2E_DISPLAY_NUMBER is no longer ours; no input sent"
}
e2e_key() {
  e2e_own_display
  xdotool key --clearmodifiers --delay 40 "$@"
}
e2e_type() {
  e2e_own_display
  xdotool type --delay 40 -- "$1"
}
e2e_move() {  # screen x y
  e2e_own_display
  xdotool mousemove "$1" "$2"
}
e2e_click() {  # screen x y [count]
  e2e_own_display
  xdotool mousemove "$1" "$2" click --repeat "${3:-1}" --delay 80 1
}

# --- the program ---------------------------------------------------------------------------------

# e2e_launch VAR [WRAPPER...]: starts the program, through the wrapper command if one is given
# (prlimit, setpriv), with nothing of the caller's desktop; sets VAR_PID. The program gets the
# arguments in E2E_APP_ARGS and the settings in E2E_APP_ENV. Its output goes to app-VAR.log. HOME
# and the runtime folder are E2E_APP_HOME and E2E_APP_RUNTIME when set.
e2e_launch() {
  local var=$1
  shift
  local log="$E2E_TMP/app-$var.log" home=${E2E_APP_HOME:-$E2E_TMP/home}
  (
    cd "$E2E_TMP" || exit 1
    # Nothing of the caller's desktop reaches it: no theme, style, session bus or scaling.
    exec "$@" env -u QT_QPA_PLATFORM -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
      -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_FONT_DPI \
      -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
      -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u SESSION_MANAGER -u XAUTHORITY \
      LANG="$E2E_LOCALE" LC_ALL="$E2E_LOCALE" HOME="$home" \
      XDG_RUNTIME_DIR="${E2E_APP_RUNTIME:-$E2E_TMP/runtime}" \
      XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
      "${E2E_APP_ENV[@]}" "$E2E_PROGRAM" "${E2E_APP_ARGS[@]}"
  ) >"$log" 2>&1 &
  local pid=$!
  E2E_PIDS+=("$pid")
  printf -v "${var}_PID" %s "$pid"
}

# e2e_start_app VAR [ARG...]: starts the program with the arguments, waits for its maximized,
# active and painted main window; sets VAR_PID, VAR_WIN, VAR_X, VAR_Y (screen position of the
# client area).
e2e_start_app() {
  local var=$1
  shift
  local log="$E2E_TMP/app-$var.log"
  E2E_APP_ARGS=("$@")
  e2e_launch "$var"
  E2E_APP_ARGS=()
  local pid="${var}_PID"
  pid=${!pid}
  local win=""
  local deadline=$((SECONDS + 40))
  while [[ -z $win ]] && ((SECONDS < deadline)); do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended at start-up: $(tail -n 5 "$log")"
    win=$(e2e_main_window "$pid")
    [[ -z $win ]] && sleep 0.1
  done
  [[ -n $win ]] || e2e_fail "no main window of pid $pid within 40 s"
  printf -v "${var}_WIN" %s "$win"
  e2e_wait_for 20 e2e_is_maximized "$win" || e2e_fail "the main window is not maximized"
  e2e_wait_for 20 e2e_is_active "$win" || e2e_fail "the main window did not become active"
  e2e_origin "$var"
  # Painted: the frames of the three valve gauges are where the layout puts them.
  local x="${var}_X" y="${var}_Y"
  e2e_wait_for 20 e2e_gauges_painted "${!x}" "${!y}" || e2e_fail "the gauges were not painted"
  e2e_log "program pid $pid, window $win, client area at ${!x},${!y}"
}

# The visible top-level window of PID carrying the main window's title.
e2e_main_window() {
  local id
  for id in $(e2e_client_windows "$1"); do
    [[ $(e2e_title "$id") == "$E2E_TITLE" ]] && { echo "$id"; return; }
  done
}

# Managed top-level windows of a process, as the window manager lists them.
e2e_client_windows() {
  wmctrl -lp 2>/dev/null | awk -v pid="$1" '$3 == pid {print $1}'
}

# Open error reports of a process: its managed windows titled with the application title.
e2e_reports() {
  local id
  for id in $(e2e_client_windows "$1"); do
    [[ $(e2e_title "$id") == "$E2E_REPORT_CAPTION" ]] && echo "$id"
  done
}
e2e_report_count() { e2e_reports "$1" | grep -c . ; }

# True when process $1 opens no report for $2 seconds (checked every half second).
e2e_no_report_for() {
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    [[ -n $(e2e_reports "$1") ]] && return 1
    sleep 0.5
  done
}

e2e_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
e2e_is_maximized() {
  local state
  state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
e2e_active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}'; }
e2e_is_active() { [[ $(( $(e2e_active_window) )) -eq $(( $1 )) ]]; }

# Sets VAR_X, VAR_Y from the absolute position of the program's window.
e2e_origin() {
  local var=$1 win="${1}_WIN" info
  info=$(xwininfo -id "${!win}") || e2e_fail "xwininfo failed for ${!win}"
  printf -v "${var}_X" %s "$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")"
  printf -v "${var}_Y" %s "$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")"
}
# Width and height of a window's client area.
e2e_size() {
  xwininfo -id "$1" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w, h}'
}
# "x y w h" of a window's client area on the screen.
e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print x, y, w, h}'
}
# e2e_window_titled PID TITLE: prints the id of the program's window of that title, if it has one.
e2e_window_titled() {
  local id
  for id in $(e2e_client_windows "$1"); do
    [[ $(e2e_title "$id") == "$2" ]] && { echo "$id"; return 0; }
  done
  return 1
}

# --- screenshots and pixels ----------------------------------------------------------------------

# e2e_shot NAME: the whole screen into the temp dir; prints the file. The last few are kept as
# evidence when the check fails. (Called in command substitutions, so the files are the record.)
e2e_shot() {
  e2e_own_display
  local dir="$E2E_TMP/shots" file
  mkdir -p "$dir"
  file="$dir/$(date +%H%M%S.%N | cut -c1-10)-$1.png"
  import -window root "$file" 2>/dev/null || e2e_fail "import could not grab the screen"
  ls -1 "$dir" | head -n -$E2E_KEEP_SHOTS | sed "s|^|$dir/|" | xargs -r rm -f
  echo "$file"
}

# e2e_pixels FILE X Y W H: "x y #RRGGBB" per pixel of the rectangle, x and y relative to it.
e2e_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[ ,:]+' 'NR > 1 { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { print $1, $2, substr($i, 1, 7); break } }'
}

# e2e_count FILE X Y W H COLOUR: how many pixels of the rectangle have the colour.
e2e_count() {
  e2e_pixels "$1" "$2" "$3" "$4" "$5" | awk -v c="$6" '$3 == c {n++} END {print n + 0}'
}

# e2e_count_rgb FILE X Y W H CONDITION: how many pixels of the rectangle meet an awk condition on
# their r, g and b (0..255).
e2e_count_rgb() {
  e2e_pixels "$1" "$2" "$3" "$4" "$5" | awk '
    function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(s, 2, 1)) }
    { r = hex(substr($3, 2, 2)); g = hex(substr($3, 4, 2)); b = hex(substr($3, 6, 2)) }
    '"$6"' { n++ }
    END { print n + 0 }'
}

# e2e_box FILE ORIGIN_X ORIGIN_Y CONTROL: the control's box on the screen, "x y w h".
e2e_box() {
  local name="BOX_$4"
  local l t w h
  read -r l t w h <<<"${!name}"
  echo "$(($2 + l)) $(($3 + t)) $w $h"
}

# e2e_gauge FILE ORIGIN_X ORIGIN_Y GAUGE: the number of bar rows the gauge shows (the bar of
# percentage p has min(24p/100, 23) rows), or "bad: <why>" when its pixels are not a gauge's.
e2e_gauge() {
  local x y w h
  read -r x y w h <<<"$(e2e_box "$@")"
  e2e_pixels "$1" "$x" "$y" "$w" "$h" | awk -v G="$C_GREEN" -v O="$C_ORANGE" -v B="$C_BLUE" \
    -v M="$C_MAGENTA" -v K="$C_BLACK" '
    { c[$1, $2] = $3 }
    END {
      for (i = 0; i < 25; i++)
        if (c[i, 0] != K || c[i, 24] != K || c[0, i] != K || c[24, i] != K) {
          print "bad: frame not black"; exit
        }
      # The bar fills whole rows from the bottom; the text only inverts what lies beneath it.
      n = 0
      for (y = 23; y >= 1 && (c[1, y] == G || c[1, y] == M); y--) n++
      for (y = 1; y <= 23; y++)
        for (x = 1; x <= 23; x++) {
          p = c[x, y]
          if (y >= 24 - n) { if (p != G && p != M) { print "bad: row " y " is not all bar"; exit } }
          else if (p != O && p != B) { print "bad: row " y " is not all empty"; exit }
        }
      print n
    }'
}

# Bar rows of every named gauge from one screenshot, "name=rows ...".
e2e_gauges() {
  local file=$1 ox=$2 oy=$3
  shift 3
  local g out=""
  for g in "$@"; do out+="$g=$(e2e_gauge "$file" "$ox" "$oy" "$g") "; done
  echo "${out% }"
}

# A fingerprint of a control's pixels, to tell whether it changed between two screenshots.
e2e_fingerprint() {
  local x y w h
  read -r x y w h <<<"$(e2e_box "$@")"
  e2e_pixels "$1" "$x" "$y" "$w" "$h" | md5sum | cut -c1-16
}

e2e_gauges_painted() {
  local file g r
  file="$E2E_TMP/painted.png"
  import -window root "$file" 2>/dev/null || return 1
  for g in Gauge1 Gauge2 Gauge3; do
    r=$(e2e_gauge "$file" "$1" "$2" "$g")
    [[ $r == bad* ]] && return 1
  done
  return 0
}

# --- the text of the focused edit, through the clipboard ------------------------------------------

# e2e_clipboard_set TEXT_FILE [TARGET]: offers the file's bytes as the clipboard until someone else
# takes the clipboard; the xclip process is tracked for cleanup.
e2e_clipboard_set() {
  e2e_own_display
  xclip -quiet -selection clipboard -t "${2:-UTF8_STRING}" -i "$1" >/dev/null 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 10 e2e_clipboard_is "$1" "${2:-UTF8_STRING}" || e2e_fail "xclip did not take the clipboard"
}
e2e_clipboard_is() {
  cmp -s "$1" <(timeout 10 xclip -o -selection clipboard -t "$2" 2>/dev/null)
}

# e2e_read_focused_edit FILE [SECONDS] [VAR]: selects all in the focused edit, copies it, and
# writes what the clipboard then holds to FILE (UTF-8). With VAR, an open report of that program
# is closed first and the keys follow as soon as its main window has the focus again. False if
# the program did not take the clipboard within SECONDS (15).
e2e_read_focused_edit() {
  local out=$1 seconds=${2:-15} sentinel="$E2E_TMP/sentinel"
  printf 'jtx-e2e-sentinel-%s-%s' "$$" "$RANDOM" >"$sentinel"
  e2e_clipboard_set "$sentinel"
  if [[ -n ${3:-} ]]; then
    e2e_keys_after_report "$3" ctrl+a ctrl+c || return 1
  else
    e2e_key ctrl+a ctrl+c
  fi
  local deadline=$(($(e2e_now_ms) + seconds * 1000))
  while (($(e2e_now_ms) < deadline)); do
    if timeout 15 xclip -o -selection clipboard -t UTF8_STRING >"$out" 2>/dev/null &&
      ! cmp -s "$out" "$sentinel"; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# e2e_report_text WINDOW FILE [drag]: the text of an error report as the user can copy it, read
# from the primary selection. A triple click selects a one-paragraph message whatever its writing
# direction; "drag" selects a message of several lines (left to right) from its first glyph on.
e2e_report_text() {
  local win=$1 out=$2 mode=${3:-triple} geo bx by bw bh
  geo=$(xwininfo -id "$win") || return 1
  bx=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$geo")
  by=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$geo")
  read -r bw bh <<<"$(e2e_size "$win")"
  local file="$E2E_TMP/report.png"
  # The message's first line: the topmost dark pixels right of the icon. A box that has just been
  # moved may not be drawn at its new place yet, above all in a slow (sanitized) build.
  local spot="" sx sy tries
  for ((tries = 0; tries < 25 && ${#spot} == 0; tries++)); do
    ((tries > 0)) && sleep 0.2
    import -window root "$file" 2>/dev/null || continue
    spot=$(e2e_pixels "$file" "$((bx + 50))" "$by" "$((bw - 60))" "$((bh / 2 < 200 ? bh / 2 : 200))" |
      awk '$3 ~ /^#[0-3][0-9A-F][0-3][0-9A-F][0-3][0-9A-F]$/ {
             if (top == "") top = $2
             if ($2 <= top + 3 && (left == "" || $1 < left)) left = $1
           } END { if (top != "") print left, top }')
  done
  [[ -n $spot ]] || return 1
  read -r sx sy <<<"$spot"
  : >"$out"
  e2e_own_display
  if [[ $mode == drag ]]; then
    # From just left of the first glyph to beyond the end of the text; the label keeps the mouse
    # while the button is down, so the selection runs to the end.
    xdotool mousemove "$((bx + 50 + sx - 1))" "$((by + sy + 4))" mousedown 1 \
      mousemove "$((bx + bw / 2))" "$((by + bh / 2))" \
      mousemove "$((bx + bw - 4))" "$((by + bh - 4 < E2E_SCREEN_H - 1 ? by + bh - 4 : E2E_SCREEN_H - 1))" \
      sleep 0.2 mouseup 1
  else
    e2e_click "$((bx + 50 + sx + 2))" "$((by + sy + 4))" 3
  fi
  local deadline=$(($(e2e_now_ms) + 15000))
  while (($(e2e_now_ms) < deadline)); do
    timeout 15 xclip -o -selection primary -t UTF8_STRING >"$out" 2>/dev/null && [[ -s $out ]] && return 0
    sleep 0.2
  done
  return 1
}

# Closes a report with its OK button (the default button: Return) and waits until it is gone.
e2e_close_report() {
  local pid=$1 win=$2
  e2e_wait_for 10 e2e_is_active "$win" || return 1
  e2e_key Return
  e2e_wait_for 10 e2e_window_gone "$win"
}
e2e_window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

# --- keyboard focus, as the edit boxes show it ---------------------------------------------------

readonly E2E_EDITS="MaskEdit1 MaskEdit2 MaskEdit3 Edit4"

# e2e_focused FILE OX OY: the edit that shows the focus, "none", or "several: ...". An edit shows
# it by its selection, which shows only while it has the focus, or by its caret; the caret blinks,
# so one screenshot may show neither.
e2e_focused() {
  local e x y w h found=()
  for e in $E2E_EDITS; do
    read -r x y w h <<<"$(e2e_box "$1" "$2" "$3" "$e")"
    if (($(e2e_count "$1" "$x" "$y" "$w" "$h" "$C_SELECTION") > 0)) ||
      e2e_shows_caret "$1" $((x + 2)) $((y + 2)) $((w - 4)) $((h - 4)); then
      found+=("$e")
    fi
  done
  case ${#found[@]} in
    0) echo none ;;
    1) echo "${found[0]}" ;;
    *) echo "several: ${found[*]}" ;;
  esac
}

# e2e_shows_caret FILE X Y W H: whether the rectangle (inside an edit's border) shows a caret: a
# column of text colour at least E2E_CARET_ROWS high, taller than any digit or small letter.
readonly E2E_CARET_ROWS=11
e2e_shows_caret() {
  e2e_pixels "$@" | awk -v K="$C_BLACK" -v need=$E2E_CARET_ROWS '
    { if ($3 == K) { run[$1] = (last[$1] == $2 - 1) ? run[$1] + 1 : 1; last[$1] = $2
                     if (run[$1] >= need) found = 1 } }
    END { exit !found }'
}

# e2e_selection FILE OX OY EDIT: how many pixels of the edit show the selection colour.
e2e_selection() {
  local x y w h
  read -r x y w h <<<"$(e2e_box "$@")"
  e2e_count "$1" "$x" "$y" "$w" "$h" "$C_SELECTION"
}

# e2e_wait_focus VAR EDIT: waits until the program VAR shows the focus in EDIT; sets E2E_SHOT_FILE.
e2e_wait_focus() {
  local var=$1 want=$2 x="${1}_X" y="${1}_Y" deadline=$((SECONDS + 10)) got
  while :; do
    E2E_SHOT_FILE=$(e2e_shot "focus-$want")
    got=$(e2e_focused "$E2E_SHOT_FILE" "${!x}" "${!y}")
    [[ $got == "$want" ]] && return 0
    ((SECONDS >= deadline)) && { E2E_FOCUS_SEEN=$got; return 1; }
    sleep 0.2
  done
}

# e2e_wait_report PID: waits up to 15 s for an error report of PID; sets E2E_REPORT to its window.
e2e_wait_report() {
  local deadline=$((SECONDS + 15))
  while ((SECONDS < deadline)); do
    E2E_REPORT=$(e2e_reports "$1" | head -n 1)
    [[ -n $E2E_REPORT ]] && return 0
    sleep 0.1
  done
  return 1
}

# e2e_keys_after_report VAR KEY...: closes the open report of program VAR, if any, with its OK
# button and sends the keys as soon as the main window has the focus again: a target that keeps
# failing reports again at the next run, within half a second.
e2e_keys_after_report() {
  local pid="${1}_PID" win="${1}_WIN" report deadline
  shift
  report=$(e2e_reports "${!pid}" | head -n 1)
  if [[ -n $report ]]; then
    e2e_wait_for 5 e2e_is_active "$report" || return 1
    e2e_key Return
    deadline=$(($(e2e_now_ms) + 5000))
    until e2e_is_active "${!win}"; do
      (($(e2e_now_ms) > deadline)) && return 1
      sleep 0.02
    done
  fi
  e2e_key "$@"
}

# e2e_fix_target VAR TEXT: closes the open report of program VAR and types TEXT over the focused
# target before the next failed run reports again; retried while a new report wins the race.
# True once the focused edit reads TEXT with no report open.
e2e_fix_target() {
  local var=$1 text=$2 pid="${1}_PID" attempt
  for ((attempt = 0; attempt < 15; attempt++)); do
    e2e_keys_after_report "$var" ctrl+a || continue
    e2e_type "$text"
    sleep 0.3
    [[ -n $(e2e_reports "${!pid}") ]] && continue
    e2e_read_focused_edit "$E2E_TMP/fixed" 4 || continue
    [[ -z $(e2e_reports "${!pid}") && $(cat "$E2E_TMP/fixed") == "$text" ]] && return 0
  done
  return 1
}

# --- hints ---------------------------------------------------------------------------------------

# The hint pop-up of PID while it shows: a mapped tooltip window of the process.
e2e_hint_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; then
      printf '0x%x\n' "$id"
      return 0
    fi
  done
  return 1
}

# --- the pace of the plant, seen on screen ---------------------------------------------------

# One sample of the gauges from a screenshot of the rectangle around them: per gauge (its offset
# in the rectangle given as "x,y ..." in OFFSETS) "bar rows:checksum of its pixels", or "-" when
# something covers it (its frame is not all black).
readonly E2E_PACE_AWK='
  function hex(s) { return index("0123456789ABCDEF", s) }
  BEGIN { n = split(OFFSETS, o, " "); for (i = 1; i <= n; i++) { split(o[i], p, ","); ox[i] = p[1]; oy[i] = p[2] } }
  NR > 1 {
    for (k = 1; k <= NF; k++) if ($k ~ /^#/) { c = substr($k, 1, 7); break }
    v = hex(substr(c, 2, 1)) * 4096 + hex(substr(c, 4, 1)) * 256 + hex(substr(c, 6, 1)) * 16 + 1
    for (i = 1; i <= n; i++) {
      x = $1 - ox[i]; y = $2 - oy[i]
      if (x < 0 || x > 24 || y < 0 || y > 24) continue
      sum[i] = (sum[i] * 31 + (x * 25 + y) * 7 + v) % 1000000007
      if (x == 1 && y >= 1 && y <= 23 && (c == G || c == M)) rows[i]++
      if ((x == 0 || x == 24 || y == 0 || y == 24) && c != K) covered[i] = 1
    }
  }
  END { for (i = 1; i <= n; i++) if (covered[i]) printf " -"; else printf " %d:%d", rows[i], sum[i]; print "" }'

# e2e_pace_start VAR FILE GAUGE...: samples the gauges of program VAR in the background until
# e2e_pace_stop, one line per screenshot: "start_ms end_ms rows:checksum ..." (the grab happened
# between the two times). Only reads the screen.
e2e_pace_start() {
  local var=$1 file=$2 x="${1}_X" y="${1}_Y"
  shift 2
  local g l t w h name left=100000 top=100000 right=0 bottom=0 offsets=""
  for g in "$@"; do
    name="BOX_$g"
    read -r l t w h <<<"${!name}"
    ((l < left)) && left=$l
    ((t < top)) && top=$t
    ((l + w > right)) && right=$((l + w))
    ((t + h > bottom)) && bottom=$((t + h))
  done
  for g in "$@"; do
    name="BOX_$g"
    read -r l t w h <<<"${!name}"
    offsets+="$((l - left)),$((t - top)) "
  done
  local crop="$((right - left))x$((bottom - top))+$((${!x} + left))+$((${!y} + top))"
  : >"$file"
  (
    while [[ ! -e $file.stop ]]; do
      e2e_display_is_ours || exit 0
      start=$(e2e_now_ms)
      sample=$(import -window root -crop "$crop" +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[ ,:]+' -v G="$C_GREEN" -v M="$C_MAGENTA" -v K="$C_BLACK" -v OFFSETS="$offsets" "$E2E_PACE_AWK")
      echo "$start $(e2e_now_ms)$sample" >>"$file"
      sleep 0.1
    done
  ) &
  E2E_PIDS+=("$!")
  E2E_PACE_PID=$!
}
e2e_pace_stop() {
  : >"$1.stop"
  e2e_wait_gone "$E2E_PACE_PID" 10
}

# e2e_pace_worst FILE N [FROM_MS TO_MS]: for the Nth sampled gauge, the longest time in ms that it certainly went
# without a change, counted between changes seen while its bar was off both end stops (a valve at
# 0 or 100 rests by right); then how many changes were seen, and when the longest pause began.
# A change first seen in sample j happened after sample j-1 was grabbed; so changes seen in
# samples i and j lie at least start(j-1) - end(i) apart, whatever the delays of the sampling.
# Samples in which the gauge was covered are left out.
# With FROM_MS and TO_MS only the samples between them count.
e2e_pace_worst() {
  awk -v col="$(($2 + 2))" -v from="${3:-0}" -v to="${4:-99999999999999}" '
    $1 < from || $2 > to || $col == "-" { next }
    { n++; split($col, a, ":"); s[n] = $1; e[n] = $2; rows[n] = a[1]; sum[n] = a[2] }
    END {
      last = 0; worst = 0; changes = 0; at = 0
      for (j = 2; j <= n; j++) {
        if (sum[j] == sum[j - 1]) continue
        changes++
        inside = rows[j] >= 1 && rows[j] <= 22 && last > 0 && rows[last] >= 1 && rows[last] <= 22
        if (inside && s[j - 1] - e[last] > worst) { worst = s[j - 1] - e[last]; at = e[last] }
        last = j
      }
      print worst, changes, at
    }' "$1"
}
