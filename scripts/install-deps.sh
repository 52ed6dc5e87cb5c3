#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the gateway and the
# browser tests need. Safe to run again: apt and npm skip what is present.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-websockets-dev qt6-qpa-plugins qcoro-qt6-dev libgl-dev
  nlohmann-json3-dev libssl-dev openssl ca-certificates
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0-dev libyuv-dev libx264-dev
  libxcb1-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-xfixes0-dev
  libxcb-randr0-dev libxcb-xtest0-dev libxcb-keysyms1-dev
  xvfb xauth x11-utils x11-xserver-utils x11vnc imagemagick fonts-dejavu-core fonts-inter openbox ffmpeg
  xdotool
  # The input tests: a terminal and a GTK field for the clipboard shortcuts,
  # and keyboard layouts set on the test's X server.
  xterm python3-gi gir1.2-gtk-3.0 x11-xkb-utils
  dbus-daemon
  chromium
  # The gateway-fault benchmark reads the customer's window as a screen reader does.
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The development gateway needs Node.js 20 or later (Debian 12's own is 18),
# and installs exactly the versions its lock file names.
if [ -f tools/gateway/package.json ]; then
  node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
  if [ "$node_major" -lt 20 ]; then
    echo "Node.js 20 or later is needed for tools/gateway (found: $(node --version 2>/dev/null || echo none))." >&2
    echo "Install it from nodejs.org or your distribution's backports, then run this script again." >&2
    exit 1
  fi
  (cd tools/gateway && npm ci --no-audit --no-fund)
fi
