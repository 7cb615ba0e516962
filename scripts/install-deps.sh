#!/usr/bin/env bash
# Installs from Debian's packages whatever the build, the program and its tests need and this
# machine lacks. Does nothing when everything is already there, so `make` may call it every time.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev make pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev locales libmpfr-dev
  # the JSON lines of the rows and of the journal; the lesson files (TOML)
  nlohmann-json3-dev libtomlplusplus-dev
  # the window
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev fonts-dejavu-core
  # Qt's own texts (the edits' menu, the file dialogs) in Czech
  qt6-translations-l10n
  # the Modbus TCP server; independent Modbus clients for its checks (pymodbus's client module
  # needs serial-asyncio, which Debian only recommends)
  libmodbus-dev mbpoll python3-pymodbus python3-serial-asyncio
  # the trends: Qt Charts (whose CMake package needs Qt OpenGL's), Qt SVG, libpng for pictures
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libpng-dev
  # a real desktop for end-to-end tests and screenshots
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick xclip
  # reading the program as a screen reader does (e2e_accessibility)
  at-spi2-core gir1.2-atspi-2.0 python3-gi dbus-daemon dbus-bin
  # the desktop install and the package; the start-up benchmark's probe
  desktop-file-utils dpkg-dev file libxcb-damage0-dev
  # manual pages (help2man at build time), AppStream metadata, the package's checks
  help2man man-db appstream lintian devscripts
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing from Debian's packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
