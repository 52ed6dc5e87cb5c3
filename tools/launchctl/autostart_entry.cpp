#include "tools/launchctl/autostart_entry.h"

#include "os/files/desktop_entry.h"

namespace tolmira::launchctl {
namespace {

// One line, as entries hold no line breaks. The program's arguments arrive
// as "$@", so no path is ever part of the script's text.
constexpr const char* kKeepAliveLoop =
    "trap 'kill \"$c\" 2>/dev/null; exit 0' TERM INT HUP; "
    "s=; case \"$DISPLAY\" in :*) d=${DISPLAY#:}; s=/tmp/.X11-unix/X${d%%.*};; esac; "
    "i=$(stat -c %i \"$s\" 2>/dev/null); "
    "while :; do "
    "\"$@\" & c=$!; wait \"$c\"; r=$?; "
    "[ \"$r\" -eq 2 ] && exit 2; "
    "[ -z \"$s\" ] || [ \"$(stat -c %i \"$s\" 2>/dev/null)\" = \"$i\" ] || exit 0; "
    "sleep 10 & c=$!; wait \"$c\"; "
    "done";

}  // namespace

std::string autostartNameFor(const std::string& label) { return label + ".desktop"; }

std::vector<std::string> autostartCommandFor(const LaunchAgent& agent) {
  if (!agent.keepAlive) return agent.programArguments;
  std::vector<std::string> command = {"/bin/sh", "-c", kKeepAliveLoop, agent.label};
  command.insert(command.end(), agent.programArguments.begin(), agent.programArguments.end());
  return command;
}

std::string autostartEntryFor(const LaunchAgent& agent) {
  return "# Written by launchctl bootstrap for the launch agent " + agent.label +
         ".\n# launchctl bootout removes it.\n" +
         os::desktop_entry::launcherText({
             .name = agent.label,
             .comment = {},
             .command = autostartCommandFor(agent),
             .icon = {},
             .extra = {{"NoDisplay", "true"}, {"X-GNOME-Autostart-enabled", "true"}},
         });
}

}  // namespace tolmira::launchctl
