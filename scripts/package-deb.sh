#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB), checks it with lintian (no errors)
# and appstreamcli, installs it with apt, and runs the installed program's
# management commands in a throwaway home, then the unattended end-to-end
# case against the installed copy. The package is removed again at
# the end unless KEEP_INSTALLED=1. Needs root (apt) and a configured build
# folder.
#
#   scripts/package-deb.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target tolmira-support tolmira_app launchctl
rm -f "$build"/tolmira-support_*.deb
(cd "$build" && cpack -G DEB)
deb="$(realpath "$build"/tolmira-support_*.deb)"

lintian --fail-on error --tag-display-limit 0 "$deb"
appstreamcli validate --no-net packaging/com.tolmira.support.metainfo.xml

apt-get install -y --no-install-recommends --reinstall "$deb"
program="/usr/lib/tolmira-support/Tolmira Support.app/bin/tolmira-support"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
run() { env -i HOME="$home" PATH=/usr/bin:/bin "$program" "$@"; }

expected_help=$'Tolmira unattended commands:\n  --install-unattended [--name "My device"]\n  --status-unattended\n  --remove-unattended'
help="$(run --help-unattended)"
[ "$help" = "$expected_help" ] || { echo "unexpected --help-unattended output: $help" >&2; exit 1; }
status="$(run --status-unattended)"
[ "$status" = "Tolmira unattended access is disabled." ] || { echo "unexpected --status-unattended output: $status" >&2; exit 1; }
# The menu entry and the helper the login item uses by default.
grep -q "^Exec=\"$program\"$" /usr/share/applications/com.tolmira.support.desktop
[ -x /bin/launchctl ] || [ -x /usr/bin/launchctl ]
echo "package-deb: $(basename "$deb") installs and answers its management commands"

# The unattended end-to-end case against the copy the package installed.
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target e2e_desktop
(cd tools/gateway && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
TOLMIRA_BUILD_DIR="$PWD/$build" TOLMIRA_INSTALLED_BUNDLE="/usr/lib/tolmira-support/Tolmira Support.app" \
  node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/unattended.test.js

if [ "${KEEP_INSTALLED:-0}" != 1 ]; then
  apt-get remove -y tolmira-support >/dev/null
fi
