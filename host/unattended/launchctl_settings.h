#pragma once
// Which launchctl program unattended access runs, and how long it may take.
// Deployment settings, like the relay's: the environment first, then
// "$XDG_CONFIG_HOME/tolmira-support/host.ini", then the defaults.
//
//   TOLMIRA_LAUNCHCTL              / launchctl_program             default "/bin/launchctl"
//   TOLMIRA_LAUNCHCTL_TIME_LIMIT   / launchctl_time_limit_seconds  default 30

#include <chrono>
#include <filesystem>

namespace tolmira::host {

struct LaunchctlSettings {
  std::filesystem::path program = "/bin/launchctl";
  std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
};

// An empty or unusable value (a relative program path, a time limit that is
// not a positive number of seconds) counts as unset.
LaunchctlSettings readLaunchctlSettings();

}  // namespace tolmira::host
