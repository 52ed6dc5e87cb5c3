#!/usr/bin/env bash
# Runs a command on a real headless wlroots desktop of its own: sway with one
# output and the software renderer, on a private session bus, as an
# unprivileged user (sway refuses to run as root: started as root, it
# switches to TOLMIRA_TEST_USER, created when missing).
#
#   scripts/with-headless-sway.sh [--size 1280x720] -- command args…
#
# The command sees WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS of that desktop; its status is the script's. The
# sway config puts the full-screen window of known colours at the output's
# top left and lets the agent's own window float, so the picture's
# coordinates are the output's. A piece that is missing or does not start
# fails the run.
set -euo pipefail

size=1280x720
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] -- command args…" >&2; exit 2; }

for program in sway swaymsg dbus-run-session; do
  command -v "$program" >/dev/null || { echo "$program is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

HEADLESS_NAME=sway
source "$(dirname "$(readlink -f "$0")")/headless-desktop.sh"

if [ "$(id -u)" -eq 0 ]; then
  headless_as_test_user "$(readlink -f "$0")" --size "$size" -- "$@"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/tolmira-sway-runtime.XXXXXX")
  chmod 0700 "$XDG_RUNTIME_DIR"
fi

if [ -z "${TOLMIRA_SWAY_INSIDE:-}" ]; then
  export TOLMIRA_SWAY_INSIDE=1
  exec dbus-run-session -- bash "$(readlink -f "$0")" --size "$size" -- "$@"
fi

# From here on: inside the private session bus.
headless_inside_bus

unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway

# The window of known colours (tests/os/desktop_test_window.cpp, app id
# desktop_test_window) covers the output; every other window floats at the
# top left, over it, where the customer sees it first.
config="$XDG_RUNTIME_DIR/sway-config"
cat >"$config" <<EOF
output HEADLESS-1 resolution $size position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
for_window [app_id="^(?!desktop_test_window$)"] floating enable, move position 0 0
EOF

WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 XKB_DEFAULT_LAYOUT=us \
  sway -c "$config" >"$logs/sway.log" 2>&1 &
pids+=($!)
sway_pid=$!
sway_socket() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*."$sway_pid".sock 2>/dev/null | head -n 1; }
has_sway_socket() { [ -n "$(sway_socket)" ]; }
wait_for "sway's IPC socket" has_sway_socket
export SWAYSOCK
SWAYSOCK=$(sway_socket)
wait_for "sway's output" bash -c 'swaymsg -t get_outputs | grep -q "\"name\": \"HEADLESS-1\""'
display=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n 1)
[ -n "$display" ] || fail "sway's Wayland socket is missing"
export WAYLAND_DISPLAY=$display

status=0
"$@" || status=$?
exit $status
