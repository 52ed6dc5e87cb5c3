#!/usr/bin/env bash
# Runs the end-to-end suite on a real headless GNOME desktop (tests/e2e/gnome/):
# the real tolmira-support program as a native Wayland client, a full-screen
# Wayland window of known colours with a text field, the development gateway
# and the technician console in headless Chromium, all inside
# scripts/with-headless-gnome.sh (mutter, PipeWire, WirePlumber on a private
# session bus, as its unprivileged test user). The bundle is installed first,
# where that user can read it, for the unattended case.
#
#   scripts/e2e-gnome.sh [build dir] [-- test files]
# With TOLMIRA_E2E_SCREENSHOT_DIR set, the attended case leaves its
# screenshots there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wayland-e2e-run.sh
wayland_e2e_prepare tests/e2e/gnome/ "$@"

work=$(mktemp -d /tmp/tolmira-e2e-gnome.XXXXXX)
trap 'rm -rf "$work"' EXIT
bundle="$work/Tolmira Support.app"
cmake --install "$build" --prefix "$bundle" >/dev/null
mkdir -m 0777 "$work/screenshots"
chmod -R a+rX "$work"

status=0
bash scripts/with-headless-gnome.sh --portal -- env TOLMIRA_BUILD_DIR="$PWD/$build" TOLMIRA_INSTALLED_BUNDLE="$bundle" \
  TOLMIRA_E2E_SCREENSHOT_DIR="$work/screenshots" \
  node --test --test-concurrency=1 --test-timeout=180000 "${files[@]}" || status=$?
wayland_e2e_keep_screenshots "$work/screenshots"
exit $status
