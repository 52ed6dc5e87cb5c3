#!/usr/bin/env bash
# Builds Tolmira Support and runs it against the development gateway on this
# machine, so the whole system can be seen from one command: the agent's
# window, and the technician console in a browser.
#
# With no X display, the agent runs on a virtual one (Xvfb :99), shared over
# VNC on 127.0.0.1:5900 (x11vnc): point any VNC viewer at it to see the
# window, or take a picture with `DISPLAY=:99 import -window root shot.png`.
#
#   bash scripts/run.sh [--showcase] [agent arguments…]
#
# --showcase also opens the technician console in Chromium on the same
# display, beside the agent's window, so one VNC view shows both sides: press
# Start support in the agent, then choose the customer in the console.
# TOLMIRA_GATEWAY_PORT (4052), TOLMIRA_XVFB_DISPLAY (:99) and TOLMIRA_VNC_PORT
# (5900) move them when another copy already uses them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
showcase=0
if [ "${1:-}" = "--showcase" ]; then
  showcase=1
  shift
fi
port=${TOLMIRA_GATEWAY_PORT:-4052}
xvfb_display=${TOLMIRA_XVFB_DISPLAY:-:99}
vnc_port=${TOLMIRA_VNC_PORT:-5900}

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
  node tools/gateway/bin/gateway.js --port "$port" --state-dir "$state_dir" >"$out" 2>"$log" &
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
  export TOLMIRA_ENROLL_URL=https://localhost:$port/v2/enroll
  export TOLMIRA_ORIGIN=https://localhost:$port
  echo "Development gateway is running (log: $log). Technician console: $console"
  echo "(The console's certificate comes from the development CA at $ca; trust it in your browser or accept the warning.)"
fi

if [ -z "${DISPLAY:-}" ]; then
  Xvfb "$xvfb_display" -screen 0 1920x1200x24 -nolisten tcp &
  children+=($!)
  export DISPLAY=$xvfb_display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # A window manager gives the windows frames, places them and moves the focus on a click.
  openbox --sm-disable >/dev/null 2>&1 &
  children+=($!)
  x11vnc -display "$xvfb_display" -localhost -forever -nopw -quiet -rfbport "$vnc_port" >/dev/null 2>&1 &
  children+=($!)
  echo "No display found: Tolmira Support runs on Xvfb $xvfb_display. See it with a VNC viewer at 127.0.0.1:$vnc_port."
fi

if [ "$showcase" = 1 ]; then
  [ -n "${console:-}" ] || { echo "--showcase needs the development gateway (tools/gateway)." >&2; exit 1; }
  # Chromium trusts the development server's key alone; nothing else about TLS is relaxed.
  spki=$(openssl x509 -in "$state_dir/server/server.pem" -pubkey -noout |
    openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)
  profile=$(mktemp -d -t tolmira-showcase-chromium-XXXXXX)
  sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox --test-type)  # Chromium refuses root otherwise
  chromium "${sandbox[@]}" --user-data-dir="$profile" --no-first-run --no-default-browser-check \
    --disable-background-networking --disable-component-update --disable-sync \
    --ignore-certificate-errors-spki-list="$spki" \
    --window-position=760,0 --window-size=1160,1200 --app="$console" >/dev/null 2>&1 &
  children+=($!)
  # The agent's window to the left of the console, once the window manager has placed it.
  (
    for _ in $(seq 300); do
      agent_window=$(xdotool search --onlyvisible --name '^Tolmira Support$' 2>/dev/null | head -n 1) && [ -n "$agent_window" ] && break
      sleep 0.1
    done
    sleep 0.5
    [ -z "${agent_window:-}" ] || xdotool windowmove "$agent_window" 20 60 >/dev/null 2>&1 || true
  ) &
  children+=($!)
  echo "Showcase: the technician console is open in Chromium on $DISPLAY beside the agent's window."
fi

./build/bin/tolmira-support "$@"
