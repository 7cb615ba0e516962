#!/usr/bin/env bash
# Qt's own texts in Czech, whatever the locale: the menu of a right click into a target edit is
# Qt's edit menu in Czech, whose "&Kopírovat" (copy) answers the key K, where the English menu's
# "&Copy" takes C. The screenshot of the open menu is kept with the evidence of a failure.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init qt_texts "$1"
e2e_start_x
e2e_start_app A

# The program's open pop-up menu, if any: a mapped window of its own that the window manager
# does not manage (override-redirect), other than a hint.
popup_menu() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$A_PID" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && continue
    printf '0x%x\n' "$id"
    return 0
  done
  return 1
}

printf jtx-e2e-before >"$E2E_TMP/before"
e2e_clipboard_set "$E2E_TMP/before"
# MaskEdit1 has the focus with its text, 20, selected; a right click leaves the selection be.
e2e_wait_focus A MaskEdit1 || e2e_fail "MaskEdit1 does not have the focus (seen: $E2E_FOCUS_SEEN)"
e2e_own_display
xdotool mousemove "$((A_X + 372))" "$((A_Y + 250))" click 3
e2e_check "a right click into MaskEdit1 opens its menu" e2e_wait_for 5 popup_menu >/dev/null
e2e_shot edit-menu >/dev/null
e2e_key k
menu_closed() { ! popup_menu >/dev/null; }
e2e_expect "K closes the menu" e2e_wait_for 5 menu_closed
copied() { [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null) == 20 ]]; }
e2e_wait_for 5 copied
got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
e2e_expect "K is the menu's \"Kopírovat\": the clipboard holds 20 ('$got')" [ "$got" = 20 ]

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closing the main window ends the program with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
