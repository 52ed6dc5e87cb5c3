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
build="${1:-build}"
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/wlroots/)
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app launchctl desktop_test_window
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })

work=$(mktemp -d /tmp/tolmira-e2e-wlroots.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 0777 "$work/screenshots"
chmod a+rx "$work"

status=0
bash scripts/with-headless-sway.sh -- env TOLMIRA_BUILD_DIR="$PWD/$build" \
  TOLMIRA_E2E_SCREENSHOT_DIR="$work/screenshots" \
  node --test --test-concurrency=1 --test-timeout=180000 "${files[@]}" || status=$?
if [ -n "${TOLMIRA_E2E_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$TOLMIRA_E2E_SCREENSHOT_DIR"
  cp "$work"/screenshots/*.png "$TOLMIRA_E2E_SCREENSHOT_DIR"/ 2>/dev/null || true
fi
exit $status
