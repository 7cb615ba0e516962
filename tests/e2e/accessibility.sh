#!/usr/bin/env bash
# The program as a screen reader reads it over AT-SPI: names, roles, value texts and relations,
# hit-testing, value changes as the plant moves, a target set through the tree, and the error
# report as a modal alert. Runs in a D-Bus session and on an accessibility bus of its own; skips
# only where the AT-SPI packages are missing.
readonly E2E_A11Y_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z ${E2E_A11Y_SESSION:-} ]]; then
  missing=()
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi2-core)
  command -v dbus-run-session >/dev/null 2>&1 || missing+=(dbus-daemon)
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    missing+=("python3-gi gir1.2-atspi-2.0")
  if ((${#missing[@]})); then
    echo "SKIP: the AT-SPI packages are missing: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
    exit 77
  fi
  # Nothing of the caller's session is used: its own session bus ends with the check.
  exec env -u DBUS_SESSION_BUS_ADDRESS E2E_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

source "$E2E_A11Y_DIR/lib.sh"
e2e_init accessibility "$1"
e2e_start_x

# The accessibility bus of this session, on this check's display only.
HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime" XDG_CONFIG_HOME="$E2E_TMP/home/.config" \
  XDG_CACHE_HOME="$E2E_TMP/home/.cache" XDG_DATA_HOME="$E2E_TMP/home/.local/share" \
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
E2E_PIDS+=("$!")
# Asked without starting one: the bus would start a launcher of its own that nothing here stops.
bus_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
e2e_check "the accessibility bus is up" e2e_wait_for 20 bus_ready

E2E_APP_ENV=("DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
e2e_start_app A

if HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
  timeout 180 /usr/bin/python3 "$E2E_A11Y_DIR/accessibility.py" "$A_PID" "$A_X" "$A_Y" \
  >"$E2E_TMP/evidence/tree.log" 2>&1; then
  sed 's/^/    /' "$E2E_TMP/evidence/tree.log" >&2
  e2e_pass "the tree reads as a screen reader needs it"
else
  sed 's/^/    /' "$E2E_TMP/evidence/tree.log" >&2
  e2e_soft_fail "the tree as read over AT-SPI (see above)"
fi

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
