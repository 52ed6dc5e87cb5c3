#!/usr/bin/env bash
# Builds Tolmira Support and runs it against the development gateway on this
# machine, so the whole system can be seen from one command: the agent's
# window, and the technician console in a browser.
#
# With no X display, the agent runs on a virtual one (Xvfb :99), shared over
# VNC on 127.0.0.1:5900 (x11vnc): point any VNC viewer at it to see the
# window, or take a picture with `DISPLAY=:99 import -window root shot.png`.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

bash scripts/install-deps.sh
if [ -z "${DISPLAY:-}" ] && ! command -v x11vnc >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends x11vnc
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target tolmira-support

children=()
cleanup() { for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

if [ -f tools/gateway/bin/gateway.js ]; then
  state_dir=tools/gateway/.state
  fifo=$(mktemp -u); mkfifo "$fifo"
  node tools/gateway/bin/gateway.js --port 4052 --state-dir "$state_dir" >"$fifo" &
  children+=($!)
  read -r first_line <"$fifo"
  cat "$fifo" &
  children+=($!)
  ca=$(printf '%s' "$first_line" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).ca))')
  console=$(printf '%s' "$first_line" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).console))')
  export SSL_CERT_FILE="$ca"
  export TOLMIRA_ENROLL_URL=https://localhost:4052/v2/enroll
  export TOLMIRA_ORIGIN=https://localhost:4052
  echo "Development gateway is running. Technician console: $console"
  echo "(The console's certificate comes from the development CA at $ca; trust it in your browser or accept the warning.)"
fi

if [ -z "${DISPLAY:-}" ]; then
  Xvfb :99 -screen 0 1920x1200x24 -nolisten tcp &
  children+=($!)
  export DISPLAY=:99
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  x11vnc -display :99 -localhost -forever -nopw -quiet -rfbport 5900 >/dev/null 2>&1 &
  children+=($!)
  echo "No display found: Tolmira Support runs on Xvfb :99. See it with a VNC viewer at 127.0.0.1:5900."
fi

./build/bin/tolmira-support "$@"
