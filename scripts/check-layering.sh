#!/usr/bin/env bash
# Dependencies point one way: the app library and the host meet only on
# channels, and the engine knows nothing of the product. Headers are all
# reachable from the repository root, so this checks the includes themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
check() {  # check <folder> <forbidden include prefix>...
  local folder=$1; shift
  [ -d "$folder" ] || return 0
  for prefix in "$@"; do
    if hits=$(grep -rnE "#include [\"<]${prefix}/" "$folder" --include='*.h' --include='*.cpp'); then
      echo "$folder must not include $prefix/:"; echo "$hits"; status=1
    fi
  done
}
check engine app host os contract
check contract app host os engine
check app host os
check host app
check os app host engine
# Inside the app library: the root (app/main) shows the screen (app/ui),
# which draws the session (app/session), which drives the relay, the other
# services and the host link (app/services, app/platform), which speak the
# protocol and the engine; nothing points back up. The session has no
# widgets at all.
check app/ui app/main contract
# The host's keys reach the session only through app/platform's accessors.
check app/session app/main app/ui QtWidgets contract
widgets='Q(Widget|Application|Dialog|LineEdit|Label|PushButton|AbstractButton|ToolButton|CheckBox|Frame|ScrollArea|Layout|[HV]BoxLayout|GridLayout|ListWidget|ProgressBar|Style|StyleOption|MainWindow|MessageBox|FileDialog)'
if hits=$(grep -rnE "#include <${widgets}>" app/session --include='*.h' --include='*.cpp'); then
  echo "app/session must not include widgets:"; echo "$hits"; status=1
fi
check app/services app/main app/ui app/session
check app/platform app/main app/ui app/session
check app/protocol app/main app/ui app/session app/services app/platform
# Backends sit side by side: each sees the interfaces and the shared Linux
# services, never another backend; only the desktop factory sees them all.
check os/linux os/x11 os/wayland os/codecs os/desktop
check os/codecs os/x11 os/wayland os/desktop
check os/x11 os/wayland os/desktop
check os/wayland os/x11 os/desktop
exit $status
