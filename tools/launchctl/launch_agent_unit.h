#pragma once
// A launch agent's property list turned into a systemd user service: the
// agent's program becomes the service's command, KeepAlive becomes
// Restart=always (after 10 seconds, as launchd throttles), and an agent
// limited to graphical ("Aqua") sessions starts with the graphical session,
// so its program gets the session's DISPLAY.

#include <stdexcept>
#include <string>
#include <vector>

#include "os/files/property_list.h"

namespace tolmira::launchctl {

class AgentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LaunchAgent {
  std::string label;
  std::vector<std::string> programArguments;  // the program first, an absolute path
  bool runAtLoad = false;
  bool keepAlive = false;
  bool graphicalSessionOnly = false;
};

// Throws AgentError when the list is not a usable agent.
LaunchAgent launchAgentFrom(const os::PropertyList& list);

// "<label>.service"
std::string unitNameFor(const std::string& label);

// The unit file's text.
std::string unitFileFor(const LaunchAgent& agent);

}  // namespace tolmira::launchctl
