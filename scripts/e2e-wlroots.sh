#!/usr/bin/env bash
# Runs the end-to-end suite on a real headless wlroots desktop
# (tests/e2e/wlroots/): the real tolmira-support program as a native Wayland
# client, a full-screen Wayland window of known colours with a text field, the
# development gateway and the technician console in headless Chromium, all
# inside scripts/with-headless-sway.sh (sway on a private session bus, as its
# unprivileged test user).
#
#   scripts/e2e-wlroots.sh [build dir] [-- test files]
# With TOLMIRA_E2E_SCREENSHOT_DIR set, the attended case leaves its
# screenshot there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wayland-e2e-run.sh
wayland_e2e_prepare tests/e2e/wlroots/ "$@"

work=$(mktemp -d /tmp/tolmira-e2e-wlroots.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 0777 "$work/screenshots"
chmod a+rx "$work"

status=0
bash scripts/with-headless-sway.sh -- env TOLMIRA_BUILD_DIR="$PWD/$build" \
  TOLMIRA_E2E_SCREENSHOT_DIR="$work/screenshots" \
  node --test --test-concurrency=1 --test-timeout=180000 "${files[@]}" || status=$?
wayland_e2e_keep_screenshots "$work/screenshots"
exit $status
