#!/usr/bin/env bash
# Runs the fault suite (tests/faults/): the real tolmira-support program on a
# virtual X display of its own against peers that fail the way real ones do —
# TLS peers with bad certificates, a full or read-only destination for a
# download, the program killed and the X server stopped mid-session, and a
# peer flooding it with oversized messages. Needs what the end-to-end suite
# needs, the accessibility bus (at-spi2-core, python3-pyatspi) and root, for
# the small file systems it mounts.
#
#   scripts/faults.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app e2e_desktop
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
TOLMIRA_BUILD_DIR="$PWD/$build" node --test --test-concurrency=1 --test-timeout=180000 tests/faults/
