#pragma once
// A launch agent as an XDG autostart entry, for desktops whose session is not
// started by systemd (Xfce, MATE, LXQt, a window manager from .xinitrc): they
// run every entry in $XDG_CONFIG_HOME/autostart at login. KeepAlive has no
// counterpart there, so the entry runs the agent's program under a small
// shell loop that starts it again 10 seconds after it exits, as the systemd
// service does, and stops on exit status 2 (a launch the program refused),
// on SIGTERM (ending the program too), and once the session's X display has
// gone (the display's socket removed or made anew by the next session).

#include <string>
#include <vector>

#include "tools/launchctl/launch_agent_unit.h"

namespace tolmira::launchctl {

// "<label>.desktop"
std::string autostartNameFor(const std::string& label);

// The command the entry runs: for a kept-alive agent "/bin/sh" "-c" <loop>
// <label> <program arguments…> (the label becomes the loop's $0, so the
// running loop can be found by it); otherwise the program arguments.
std::vector<std::string> autostartCommandFor(const LaunchAgent& agent);

// The entry's text.
std::string autostartEntryFor(const LaunchAgent& agent);

}  // namespace tolmira::launchctl
