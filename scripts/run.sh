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

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target tolmira-support

children=()
cleanup() { for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

if [ -f tools/gateway/bin/gateway.js ]; then
  state_dir=tools/gateway/.state
  mkdir -p "$state_dir"
  # The gateway writes to files, never to a pipe that a reader could close
  # under it (its next line would then kill it with EPIPE).
  out="$state_dir/gateway.out"
  log="$state_dir/gateway.log"
  node tools/gateway/bin/gateway.js --port 4052 --state-dir "$state_dir" >"$out" 2>"$log" &
  gateway=$!
  children+=("$gateway")
  first_line=""
  for _ in $(seq 600); do  # the first start makes a certificate authority, which takes a moment
    first_line=$(head -n 1 "$out")
    [[ "$first_line" == *'"listening"'* ]] && break
    if ! kill -0 "$gateway" 2>/dev/null; then
      echo "The development gateway did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [[ "$first_line" != *'"listening"'* ]]; then
    echo "The development gateway did not report where it listens." >&2
    exit 1
  fi
  field() { printf '%s' "$first_line" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s)[process.argv[1]]))' "$1"; }
  ca=$(field ca)
  console=$(field console)
  tail -n +1 -f "$log" &  # the gateway's log lines, as they come
  children+=($!)
  export SSL_CERT_FILE="$ca"
  export TOLMIRA_ENROLL_URL=https://localhost:4052/v2/enroll
  export TOLMIRA_ORIGIN=https://localhost:4052
  echo "Development gateway is running (log: $log). Technician console: $console"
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
