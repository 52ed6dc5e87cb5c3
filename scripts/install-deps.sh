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
  libxcb-randr0-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-dpms0-dev libxcb-screensaver0-dev
  xvfb xauth x11-utils x11-xserver-utils x11vnc imagemagick fonts-dejavu-core fonts-inter openbox ffmpeg
  xdotool
  # wlroots desktops: screen copy, virtual pointer and keyboard (build), and
  # headless sway with a Qt Wayland window for their tests, and wl-copy and
  # wl-paste as the other program of the clipboard tests.
  libwayland-dev wayland-protocols libxkbcommon-dev
  sway qt6-wayland wl-clipboard
  # The input tests: a terminal and a GTK field for the clipboard shortcuts,
  # and keyboard layouts set on the test's X server.
  xterm python3-gi gir1.2-gtk-3.0 x11-xkb-utils
  dbus-daemon
  # The Debian package: dependencies, its checks.
  dpkg-dev lintian appstream
  # The Wayland backend: PipeWire pictures, the window as a native Wayland
  # client, and a real headless GNOME desktop (mutter, PipeWire, WirePlumber,
  # the portals) for its integration tests.
  libpipewire-0.3-dev libspa-0.2-dev qt6-wayland libxkbcommon-dev
  mutter pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  # The Wayland pipeline benchmark's peer: GStreamer reading the same screen cast.
  gstreamer1.0-pipewire gstreamer1.0-plugins-good gstreamer1.0-tools
  chromium
  # The fault suite and the gateway-fault benchmark read the customer's window as a screen reader does.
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
  # Under sudo the packages belong to the person who ran it, who runs the demo and tests.
  as_user=()
  [ "$(id -u)" -ne 0 ] || [ -z "${SUDO_USER:-}" ] || [ "$SUDO_USER" = root ] || as_user=(sudo -H -u "$SUDO_USER")
  (cd tools/gateway && "${as_user[@]}" npm ci --no-audit --no-fund)
fi
