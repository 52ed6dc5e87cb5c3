#pragma once
// What the host bridge needs to know of unattended access: whether this run
// is the authorized unattended agent, and the device name it runs under.
// The application shell supplies both from the unattended-access settings;
// tests supply fixed answers.

#include <functional>
#include <string>

namespace tolmira::host {

struct UnattendedStatus {
  // Read afresh on every call.
  std::function<bool()> authorizedRun;
  // The stored device name, normalised; empty when none is stored.
  std::function<std::string()> deviceName;
};

}  // namespace tolmira::host
