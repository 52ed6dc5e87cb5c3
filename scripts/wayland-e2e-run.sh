# Sourced by scripts/e2e-gnome.sh and scripts/e2e-wlroots.sh: what both
# Wayland end-to-end runs share around their headless desktop.

# Reads "[build dir] [-- test files]" into $build and $files, the files
# defaulting to $1's folder, and builds what the suites run.
wayland_e2e_prepare() {
  local suite=$1
  shift
  build="${1:-build}"
  [ $# -gt 0 ] && shift
  [ "${1:-}" = "--" ] && shift
  files=("$@")
  [ ${#files[@]} -gt 0 ] || files=("$suite")
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app launchctl desktop_test_window
  (cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
}

# Copies the screenshots the suite left in $1 to TOLMIRA_E2E_SCREENSHOT_DIR, when set.
wayland_e2e_keep_screenshots() {
  [ -n "${TOLMIRA_E2E_SCREENSHOT_DIR:-}" ] || return 0
  mkdir -p "$TOLMIRA_E2E_SCREENSHOT_DIR"
  cp "$1"/*.png "$TOLMIRA_E2E_SCREENSHOT_DIR"/ 2>/dev/null || true
}
