#!/usr/bin/env bash
# Builds Tolmira Support and runs it against the development gateway on this
# machine, so the whole system can be seen from one command: the agent's
# window, and the technician console in a browser.
#
# With no X display, the agent runs on a virtual one (Xvfb :99), shared over
# VNC on 127.0.0.1:5900 (x11vnc): point any VNC viewer at it to see the
# window. Every account of this machine reaches loopback, so nothing is left
# open to them: the display takes only this run's X cookie (its authority
# file is printed, for `XAUTHORITY=… DISPLAY=:99 import -window root shot.png`),
# VNC asks for a password made for this run, and the technician console for a
# technician token made for this run. Those two are printed once, here, and kept
# nowhere else. Run it as yourself, not as root (installing packages is the
# only step that needs root: `sudo bash scripts/install-deps.sh` first).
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
# This run's secrets (X cookie, VNC password, the console's opener) live in a folder only we can read.
umask 077
private=$(mktemp -d -t tolmira-run-XXXXXX)
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$private"
}
trap cleanup EXIT INT TERM
# N random bytes in base64url, for a token or password nobody guesses.
secret() { openssl rand -base64 "$1" | tr '+/' '-_' | tr -d '=\n'; }

if [ -f tools/gateway/bin/gateway.js ]; then
  state_dir=tools/gateway/.state
  mkdir -p "$state_dir"
  # The gateway writes to files, never to a pipe that a reader could close
  # under it (its next line would then kill it with EPIPE).
  out="$state_dir/gateway.out"
  log="$state_dir/gateway.log"
  technician_token=$(secret 24)
  # Through the environment, not the command line, which every account can read.
  TOLMIRA_TECHNICIAN_TOKEN="$technician_token" \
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
  # The token travels in the address's fragment, which the browser never sends to the server.
  console="$(field console)#token=$technician_token"
  tail -n +1 -f "$log" &  # the gateway's log lines, as they come
  children+=($!)
  export SSL_CERT_FILE="$ca"
  export TOLMIRA_ENROLL_URL=https://localhost:$port/v2/enroll
  export TOLMIRA_ORIGIN=https://localhost:$port
  echo "Development gateway is running (log: $log)."
  echo "Technician console (the address carries this run's technician token, $technician_token): $console"
  echo "(The console's certificate comes from the development CA at $ca; trust it in your browser or accept the warning.)"
fi

if [ -z "${DISPLAY:-}" ]; then
  # Only clients that hold this cookie may use the display; xauth reads it
  # from standard input, so it never shows in the process list.
  export XAUTHORITY="$private/Xauthority"
  touch "$XAUTHORITY"
  echo "add $xvfb_display . $(openssl rand -hex 16)" | xauth -q -f "$XAUTHORITY" source -
  Xvfb "$xvfb_display" -auth "$XAUTHORITY" -screen 0 1920x1200x24 -nolisten tcp &
  children+=($!)
  export DISPLAY=$xvfb_display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # A window manager gives the windows frames, places them and moves the focus on a click.
  openbox --sm-disable >/dev/null 2>&1 &
  children+=($!)
  # VNC passwords count 8 characters; x11vnc reads it from a file and deletes the file ("rm:").
  vnc_password=$(secret 6)
  printf '%s\n' "$vnc_password" >"$private/vnc-password"
  x11vnc -display "$xvfb_display" -auth "$XAUTHORITY" -localhost -forever -quiet -rfbport "$vnc_port" \
    -passwdfile "rm:$private/vnc-password" >/dev/null 2>&1 &
  children+=($!)
  echo "No display found: Tolmira Support runs on Xvfb $xvfb_display (X authority: $XAUTHORITY)."
  echo "See it with a VNC viewer at 127.0.0.1:$vnc_port, password $vnc_password."
fi

if [ "$showcase" = 1 ]; then
  [ -n "${console:-}" ] || { echo "--showcase needs the development gateway (tools/gateway)." >&2; exit 1; }
  # Chromium trusts the development server's key alone; nothing else about TLS is relaxed.
  spki=$(openssl x509 -in "$state_dir/server/server.pem" -pubkey -noout |
    openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)
  profile=$(mktemp -d -t tolmira-showcase-chromium-XXXXXX)
  # The console's address carries the token: a page only we can read opens
  # it, so the token stays off Chromium's command line.
  opener="$private/open-console.html"
  printf '<!doctype html><meta charset="utf-8"><script>location.replace(%s)</script>\n' \
    "$(printf '%s' "$console" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.stringify(s)))')" >"$opener"
  sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox --test-type)  # Chromium refuses root otherwise
  chromium "${sandbox[@]}" --user-data-dir="$profile" --no-first-run --no-default-browser-check \
    --disable-background-networking --disable-component-update --disable-sync \
    --ignore-certificate-errors-spki-list="$spki" \
    --window-position=760,0 --window-size=1160,1200 --app="file://$opener" >/dev/null 2>&1 &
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
