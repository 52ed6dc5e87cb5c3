#!/usr/bin/env bash
# Retakes the pictures of the support screen in docs/screenshots/: the real
# app library in the real 720 x 640 window on a virtual X display, against
# the development gateway and its scripted technician (idle, waiting,
# connected, error).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target support_screen_gateway_tests
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
TOLMIRA_SCREENSHOT_DIR="$PWD/docs/screenshots" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bin/support_screen_gateway_tests
ls docs/screenshots
