#!/usr/bin/env bash
# The main window as the window manager and the screen see it: title (the legacy one too, under
# the locale the check runs with), class and taskbar name, icon, maximized state without scroll
# bars, the controls at their places with the edits' sunken border; restored to its designed
# bounds it scrolls sideways; smaller still, the keys of an edit move its caret and never scroll;
# maximized again it does not scroll.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
name=window
[[ $E2E_LOCALE == C.UTF-8 ]] || name+="-locale-$E2E_LOCALE"
e2e_init "$name" "$1"
e2e_start_x
e2e_start_app A

no_bad() { [[ $1 != *bad* ]]; }

# --- what the window manager sees ---
e2e_expect "the title is \"$E2E_TITLE\"" [ "$(e2e_title "$A_WIN")" = "$E2E_TITLE" ]
# The legacy title, as old tools read it: Latin-1 text, whatever the program's locale.
wm_name=$(LC_ALL=C.UTF-8 xprop -id "$A_WIN" WM_NAME)
e2e_expect "under $E2E_LOCALE the legacy title reads \"$E2E_TITLE\" ($wm_name)" \
  [ "$wm_name" = "WM_NAME(STRING) = \"$E2E_TITLE\"" ]
class=$(xprop -id "$A_WIN" WM_CLASS)
e2e_expect "the window class is $E2E_CLASS ($class)" \
  [ "$class" = "WM_CLASS(STRING) = \"$E2E_CLASS\", \"$E2E_CLASS\"" ]
# The taskbar names a program by the desktop entry of its window class.
desktop="$(dirname "${BASH_SOURCE[0]}")/../../packaging/$E2E_CLASS.desktop"
e2e_expect "the desktop entry for the class names the program \"JTX-topení\"" \
  grep -qx 'Name=JTX-topení' "$desktop"
e2e_expect "the desktop entry claims the window class" grep -qx "StartupWMClass=$E2E_CLASS" "$desktop"
e2e_expect "the window names its process" \
  [ "$(xprop -id "$A_WIN" _NET_WM_PID | awk '{print $NF}')" = "$A_PID" ]
has_icon() { xprop -id "$A_WIN" _NET_WM_ICON | grep -q 'Icon ([0-9]* x [0-9]*)'; }
e2e_expect "the window carries an icon" has_icon
e2e_expect "exactly one window of the program is managed" \
  [ "$(e2e_client_windows "$A_PID" | grep -c .)" -eq 1 ]

# --- maximized: the whole work area, the layout in its top-left corner, no scroll bars ---
read -r cw ch <<<"$(e2e_size "$A_WIN")"
read -r _ _ aw ah _ <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')"
read -r fl fr ft fb <<<"$(xprop -id "$A_WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
e2e_log "maximized client area ${cw}x${ch}, work area ${aw}x${ah}, frame $fl $fr $ft $fb"
e2e_expect "the maximized window fills the work area" \
  [ $((cw + fl + fr)) -eq "$aw" -a $((ch + ft + fb)) -eq "$ah" ]
e2e_check "the client area is larger than the layout" \
  [ "$cw" -ge $LAYOUT_RIGHT -a "$ch" -ge $LAYOUT_BOTTOM ]

shot=$(e2e_shot maximized)
strip=20
e2e_expect "no vertical scroll bar: the right edge shows only the window colour" \
  [ "$(e2e_count "$shot" $((A_X + cw - strip)) "$A_Y" $strip "$ch" "$C_FACE")" -eq $((strip * ch)) ]
e2e_expect "no horizontal scroll bar: the bottom edge shows only the window colour" \
  [ "$(e2e_count "$shot" "$A_X" $((A_Y + ch - strip)) "$cw" $strip "$C_FACE")" -eq $((strip * cw)) ]
beyond_layout_is_face() {
  [ "$(e2e_count "$shot" $((A_X + LAYOUT_RIGHT)) "$A_Y" $((cw - LAYOUT_RIGHT)) "$ch" "$C_FACE")" \
    -eq $(((cw - LAYOUT_RIGHT) * ch)) ] &&
    [ "$(e2e_count "$shot" "$A_X" $((A_Y + LAYOUT_BOTTOM)) "$cw" $((ch - LAYOUT_BOTTOM)) "$C_FACE")" \
      -eq $((cw * (ch - LAYOUT_BOTTOM))) ]
}
e2e_expect "right of and below the layout there is only the window colour" beyond_layout_is_face

# --- the controls at their places ---
gauges=$(e2e_gauges "$shot" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge3 Gauge4 Gauge5 Gauge6)
e2e_log "gauge bars: $gauges"
e2e_expect "all six gauges draw at their boxes" no_bad "$gauges"
# The classic sunken border in the window's colours (Fusion's button shadow, highlight and 3-D
# light), whether the box has the focus or not: "edge colour" per edge, each edge one pixel wide.
sunken_border() {  # file x y w h
  local x=$2 y=$3 w=$4 h=$5 edge want got
  for edge in "$x $y $((w - 1)) 1 #9F9F9F" "$x $y 1 $((h - 1)) #9F9F9F" \
    "$x $((y + h - 1)) $w 1 #FFFFFF" "$((x + w - 1)) $y 1 $h #FFFFFF" \
    "$((x + 1)) $((y + 1)) $((w - 3)) 1 #000000" "$((x + 1)) $((y + 1)) 1 $((h - 3)) #000000" \
    "$((x + 1)) $((y + h - 2)) $((w - 2)) 1 #CACACA" "$((x + w - 2)) $((y + 1)) 1 $((h - 2)) #CACACA"; do
    read -r ex ey ew eh want <<<"$edge"
    got=$(e2e_count "$1" "$ex" "$ey" "$ew" "$eh" "$want")
    ((got == ew * eh)) || { e2e_log "edge $ex,$ey ${ew}x${eh}: $got of $((ew * eh)) pixels $want"; return 1; }
  done
}
for e in MaskEdit1 MaskEdit2 MaskEdit3 Edit4; do
  read -r x y w h <<<"$(e2e_box "$shot" "$A_X" "$A_Y" "$e")"
  # Inside the sunken border the box is the text background, white.
  white=$(e2e_count "$shot" $((x + 3)) $((y + 3)) $((w - 6)) $((h - 6)) "#FFFFFF")
  e2e_expect "$e shows at its box" [ "$white" -ge 100 ]
  e2e_expect "$e has the classic sunken border" sunken_border "$shot" "$x" "$y" "$w" "$h"
  # Bluish but for the selection (the first focus selects MaskEdit1's text).
  blue=$(e2e_count_rgb "$shot" "$x" "$y" "$w" "$h" 'b > r + 30 && !(r == 48 && g == 140 && b == 198)')
  e2e_expect "$e shows no focus ring ($blue bluish pixels besides the selection)" [ "$blue" -eq 0 ]
done
for e in "360 296" "480 296" "600 296"; do
  read -r x y <<<"$e"
  e2e_expect "no hidden offset readout shows at $x,$y" \
    [ "$(e2e_count "$shot" $((A_X + x)) $((A_Y + y)) 25 21 "#FFFFFF")" -eq 0 ]
done

# --- restored: the designed bounds, and a horizontal scroll bar ---
e2e_own_display
wmctrl -i -r "$A_WIN" -b remove,maximized_vert,maximized_horz
not_maximized() { ! xprop -id "$A_WIN" _NET_WM_STATE | grep -q MAXIMIZED; }
e2e_wait_for 10 not_maximized ||
  e2e_fail "the window did not leave the maximized state"
# Settled once the client area keeps its size for a moment.
e2e_settled_size() {
  local before
  before=$(e2e_size "$A_WIN")
  sleep 0.5
  [[ $(e2e_size "$A_WIN") == "$before" && $before != "$cw $ch" ]]
}
e2e_wait_for 10 e2e_settled_size || e2e_fail "the window kept its maximized size"
e2e_origin A
read -r rw rh <<<"$(e2e_size "$A_WIN")"
read -r fl fr ft fb <<<"$(xprop -id "$A_WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
frame="$((A_X - fl)) $((A_Y - ft)) $((rw + fl + fr)) $((rh + ft + fb))"
e2e_log "restored client area ${rw}x${rh} at $A_X,$A_Y; frame $frame"
shot=$(e2e_shot restored)
e2e_check "restored, the client area is narrower than the layout but high enough" \
  [ "$rw" -lt $LAYOUT_RIGHT -a "$rh" -ge $LAYOUT_BOTTOM ]
bar=16
bottom_face=$(e2e_count "$shot" "$A_X" $((A_Y + rh - bar)) "$rw" $bar "$C_FACE")
e2e_expect "a horizontal scroll bar runs along the bottom" [ "$bottom_face" -lt $((rw * bar * 9 / 10)) ]
e2e_expect "no vertical scroll bar" \
  [ "$(e2e_count "$shot" $((A_X + rw - bar)) "$A_Y" $bar $((rh - 2 * bar)) "$C_FACE")" -eq $((bar * (rh - 2 * bar))) ]
gauges=$(e2e_gauges "$shot" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge3 Gauge4 Gauge5 Gauge6)
e2e_expect "the controls keep their places in the restored window" no_bad "$gauges"
e2e_expect "the restored frame has the designed bounds 192 107 696 562 (it is $frame)" \
  [ "$frame" = "192 107 696 562" ]

# Scrolling to the far right moves the layout left by the hidden part.
e2e_click $((A_X + rw - 5)) $((A_Y + rh - 5)) 40
hidden=$((LAYOUT_RIGHT - rw))
e2e_scrolled() {
  local s g
  s=$(e2e_shot scrolled)
  g=$(e2e_gauge "$s" $((A_X - hidden)) "$A_Y" Gauge3)
  [[ $g != bad* ]]
}
e2e_expect "the scroll bar scrolls the layout by the $hidden hidden columns" e2e_wait_for 10 e2e_scrolled

# --- restored and smaller than the layout both ways: the keys of an edit move its caret only ---
e2e_own_display
wmctrl -i -r "$A_WIN" -e "0,192,107,520,400"
small() { read -r sw sh <<<"$(e2e_size "$A_WIN")"; ((sw < LAYOUT_RIGHT && sh < LAYOUT_BOTTOM)); }
e2e_wait_for 10 small || e2e_fail "the window did not shrink below the layout"
sleep 0.5
e2e_origin A
read -r sw sh <<<"$(e2e_size "$A_WIN")"
# Back to the left edge, the layout unscrolled: the gauges sit at their boxes.
e2e_click $((A_X + 5)) $((A_Y + sh - 5)) 40
unscrolled() { no_bad "$(e2e_gauges "$(e2e_shot small)" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge4)"; }
e2e_check "the small window shows the layout unscrolled" e2e_wait_for 10 unscrolled
e2e_click $((A_X + 372)) $((A_Y + 250))
e2e_key ctrl+a
e2e_type 20
e2e_key End Up
e2e_type 5
e2e_read_focused_edit "$E2E_TMP/text" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "Up moves the caret one character left ('$(cat "$E2E_TMP/text")')" [ "$(cat "$E2E_TMP/text")" = 250 ]
e2e_key Home Down
e2e_type 7
e2e_key End shift+Up shift+Up
e2e_type 1
e2e_read_focused_edit "$E2E_TMP/text" || e2e_fail "the text of MaskEdit1 could not be copied"
e2e_expect "Down moves it right and Shift+Up selects leftwards ('$(cat "$E2E_TMP/text")')" \
  [ "$(cat "$E2E_TMP/text")" = 271 ]
e2e_key Down Down Page_Down Page_Down Up Page_Up shift+Down shift+Page_Down
sleep 0.3
e2e_expect "no key of the edit scrolled the layout" unscrolled

# --- maximized again ---
wmctrl -i -r "$A_WIN" -b add,maximized_vert,maximized_horz
e2e_wait_for 10 e2e_is_maximized "$A_WIN" || e2e_fail "the window did not maximize again"
has_maximized_size() { [ "$(e2e_size "$A_WIN")" = "$cw $ch" ]; }
e2e_wait_for 10 has_maximized_size ||
  e2e_fail "the window did not get its maximized size back"
e2e_origin A
sleep 0.5
shot=$(e2e_shot maximized-again)
e2e_expect "maximized again, no horizontal scroll bar" \
  [ "$(e2e_count "$shot" "$A_X" $((A_Y + ch - strip)) "$cw" $strip "$C_FACE")" -eq $((strip * cw)) ]
gauges=$(e2e_gauges "$shot" "$A_X" "$A_Y" Gauge1 Gauge2 Gauge3)
e2e_expect "maximized again, the layout sits at the client area's corner" no_bad "$gauges"

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]

e2e_finish
