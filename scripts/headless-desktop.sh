# Sourced by scripts/with-headless-gnome.sh and scripts/with-headless-sway.sh:
# what every headless desktop of the tests does the same way. Started as root,
# the desktop runs as an unprivileged user with a runtime folder of its own,
# and every process of that run goes with it at the end; inside the private
# session bus, the desktop's pieces are waited for and stopped in bounded time.
# HEADLESS_NAME (GNOME, sway) names the desktop in messages and folders.

# As root: runs the script again, with its arguments, as TOLMIRA_TEST_USER
# (created when missing), then ends with its status.
headless_as_test_user() {
  local user=${TOLMIRA_TEST_USER:-tolmira-test}
  id "$user" >/dev/null 2>&1 || useradd -m "$user"
  local runtime
  runtime=$(mktemp -d "/tmp/tolmira-${HEADLESS_NAME,,}-runtime.XXXXXX")
  chown "$user:" "$runtime"
  chmod 0700 "$runtime"
  local status=0
  # The user's own home and runtime folder; the command itself must be
  # readable by that user.
  setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
    env XDG_RUNTIME_DIR="$runtime" PATH="$PATH" LANG=C.UTF-8 \
    bash "$@" || status=$?
  # Services the session bus started on demand (the portals, the
  # accessibility bus) can outlive it, holding the caller's output open: every
  # process of this desktop (they all carry its runtime folder) goes with it.
  local proc
  for proc in /proc/[0-9]*; do
    if tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "XDG_RUNTIME_DIR=$runtime"; then
      kill -KILL "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  # The portal's document store leaves its file system mounted there.
  if mountpoint -q "$runtime/doc" 2>/dev/null; then umount -l "$runtime/doc" || true; fi
  rm -rf "$runtime" || echo "headless $HEADLESS_NAME: $runtime could not be removed" >&2
  exit $status
}

# Inside the private session bus: the pieces started go into `pids`, their
# output into "$logs"; all are stopped when the script ends.
headless_inside_bus() {
  logs="$XDG_RUNTIME_DIR/logs"
  mkdir -p "$logs"
  pids=()
  trap headless_cleanup EXIT
}

headless_cleanup() {
  local pid alive
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A piece that does not end on its own within a few seconds is killed:
  # the run's end must never wait on it.
  for _ in $(seq 50); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

fail() {
  echo "headless $HEADLESS_NAME: $1" >&2
  for log in "$logs"/*.log; do echo "--- $log" >&2; tail -n 30 "$log" >&2; done
  exit 1
}

# Waits up to 20 seconds for a condition.
wait_for() {
  local what=$1; shift
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "$what did not come up"
}
