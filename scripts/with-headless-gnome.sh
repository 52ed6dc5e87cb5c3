#!/usr/bin/env bash
# Runs a command on a real headless GNOME desktop of its own: mutter with one
# virtual monitor and no X11, PipeWire and WirePlumber (and, with --portal,
# the desktop portal), all on a private session bus, as an unprivileged user
# (started as root, it switches to TOLMIRA_TEST_USER, created when missing).
#
#   scripts/with-headless-gnome.sh [--size 1280x720] [--portal] -- command args…
#
# The command sees WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS of that desktop, and TOLMIRA_GNOME_PIPEWIRE_PID; its status is the script's. A piece
# of the desktop that is missing or does not start fails the run.
set -euo pipefail

size=1280x720
portal=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --portal) portal=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--portal] -- command args…" >&2; exit 2; }

for program in mutter pipewire wireplumber dbus-run-session gdbus; do
  command -v "$program" >/dev/null || { echo "$program is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

HEADLESS_NAME=GNOME
source "$(dirname "$(readlink -f "$0")")/headless-desktop.sh"

if [ "$(id -u)" -eq 0 ]; then
  headless_as_test_user "$(readlink -f "$0")" --size "$size" $([ $portal -eq 1 ] && echo --portal) -- "$@"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/tolmira-gnome-runtime.XXXXXX")
  chmod 0700 "$XDG_RUNTIME_DIR"
fi

if [ -z "${TOLMIRA_GNOME_INSIDE:-}" ]; then
  export TOLMIRA_GNOME_INSIDE=1
  exec dbus-run-session -- bash "$(readlink -f "$0")" --size "$size" $([ $portal -eq 1 ] && echo --portal) -- "$@"
fi

# From here on: inside the private session bus.
headless_inside_bus

unset WAYLAND_DISPLAY DISPLAY
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME

pipewire >"$logs/pipewire.log" 2>&1 &
pids+=($!)
# Named for the tests that end it as a crash would.
export TOLMIRA_GNOME_PIPEWIRE_PID=$!
wait_for "PipeWire" test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber >"$logs/wireplumber.log" 2>&1 &
pids+=($!)

mutter --headless --virtual-monitor "$size" --wayland --no-x11 --wayland-display tolmira-wayland-0 \
  >"$logs/mutter.log" 2>&1 &
pids+=($!)
wait_for "mutter's Wayland socket" test -S "$XDG_RUNTIME_DIR/tolmira-wayland-0"
bus_has() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }
wait_for "mutter's screen-cast interface" bus_has org.gnome.Mutter.ScreenCast
wait_for "mutter's remote-desktop interface" bus_has org.gnome.Mutter.RemoteDesktop
if [ $portal -eq 1 ]; then
  # The portal's GNOME half draws its dialogs on this desktop: the bus must
  # start it (and anything else it activates) with the desktop's display.
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': 'tolmira-wayland-0', 'XDG_CURRENT_DESKTOP': 'GNOME', 'XDG_SESSION_TYPE': 'wayland'}" \
    >/dev/null || fail "the session bus did not take the desktop's environment"
  WAYLAND_DISPLAY=tolmira-wayland-0 /usr/libexec/xdg-desktop-portal-gnome >"$logs/portal-gnome.log" 2>&1 &
  pids+=($!)
  wait_for "the portal's GNOME half" bus_has org.freedesktop.impl.portal.desktop.gnome
  /usr/libexec/xdg-desktop-portal >"$logs/portal.log" 2>&1 &
  pids+=($!)
  wait_for "the desktop portal" bus_has org.freedesktop.portal.Desktop
fi

export WAYLAND_DISPLAY=tolmira-wayland-0
status=0
"$@" || status=$?
exit $status
