#!/usr/bin/env bash
# Tries unattended access end to end without touching your own account:
# installs the bundle into a throwaway home (~/Applications/Tolmira Support.app
# there), enables unattended access with a recording launchctl (it keeps the
# calls in <home>/launchctl-calls and does not register anything), then starts
# the installed program with "--unattended" as the login item would, against
# the development gateway when its settings are in the environment
# (SSL_CERT_FILE, TOLMIRA_ENROLL_URL, TOLMIRA_ORIGIN; see scripts/run.sh).
#
#   scripts/try-unattended.sh [build dir]      (needs a DISPLAY)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -n "${DISPLAY:-}" ] || { echo "try-unattended: needs an X display (DISPLAY)" >&2; exit 1; }

cmake --build "$build" -j2 --target tolmira-support tolmira_app launchctl
home="$(mktemp -d -t tolmira-unattended-XXXXXX)"
bundle="$home/Applications/Tolmira Support.app"
cmake --install "$build" --prefix "$bundle" >/dev/null

cat >"$home/launchctl" <<'SCRIPT'
#!/bin/sh
for a; do printf '[%s]' "$a"; done >> "$(dirname "$0")/launchctl-calls"; echo >> "$(dirname "$0")/launchctl-calls"
SCRIPT
chmod +x "$home/launchctl"
mkdir -p "$home/.config/tolmira-support"
printf 'launchctl_program=%s\n' "$home/launchctl" >"$home/.config/tolmira-support/host.ini"

export HOME="$home"
unset XDG_CONFIG_HOME
"$bundle/bin/tolmira-support" --install-unattended --name "Unattended demo"
echo "Throwaway home: $home (launchctl calls in $home/launchctl-calls)"
echo "Starting the installed program unattended; Ctrl-C ends it."
exec "$bundle/bin/tolmira-support" --unattended
