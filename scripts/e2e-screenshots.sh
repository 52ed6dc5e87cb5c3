#!/usr/bin/env bash
# Retakes docs/screenshots/e2e-technician-console.png and
# e2e-customer-desktop.png: both sides of a real session, taken by the
# attended end-to-end suite (the technician types into the customer's text
# field, then the pictures are taken).
#
#   scripts/e2e-screenshots.sh [--wayland]
# --wayland retakes docs/images/gnome-customer-desktop.png (the headless GNOME
# desktop with the agent's window, as the technician received it) and
# gnome-technician-console.png, from the attended GNOME case, and
# docs/images/wlroots-console.png (the console showing the headless sway
# desktop), from the attended wlroots case.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--wayland" ]; then
  TOLMIRA_E2E_SCREENSHOT_DIR="$PWD/docs/images" bash scripts/e2e-gnome.sh build -- tests/e2e/gnome/attended.test.js
  TOLMIRA_E2E_SCREENSHOT_DIR="$PWD/docs/images" bash scripts/e2e-wlroots.sh build -- tests/e2e/wlroots/attended.test.js
  ls docs/images/gnome-* docs/images/wlroots-*
  exit 0
fi
cmake --build build -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app e2e_desktop
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
TOLMIRA_BUILD_DIR="$PWD/build" TOLMIRA_E2E_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/attended.test.js
ls docs/screenshots/e2e-*
