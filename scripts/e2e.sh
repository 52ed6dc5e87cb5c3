#!/usr/bin/env bash
# Runs the end-to-end suite (tests/e2e/): the real tolmira-support program and
# a window of known colours on a virtual X display of its own (Xvfb with
# openbox), the development gateway, and the technician console in headless
# Chromium. Needs a built build folder (the program, its app library, the
# launchctl helper and e2e_desktop) and the gateway's npm packages.
#
#   scripts/e2e.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app launchctl e2e_desktop
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
# The X11 cases only: tests/e2e/gnome/ runs on a GNOME desktop (scripts/e2e-gnome.sh).
TOLMIRA_BUILD_DIR="$PWD/$build" node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/*.test.js
