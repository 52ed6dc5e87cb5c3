#include "tests/host/support/fake_unattended_system.h"

namespace tolmira::testing {

host::UnattendedSystem FakeUnattendedSystem::system(std::vector<std::string> arguments,
                                                    std::filesystem::path configFolder) {
  host::UnattendedSystem made{std::move(arguments), defaults,   launchctl, bundle, folders, permissions,
                              computerName,         kLaunchctl, kUserId,   output, error,   std::move(configFolder)};
  made.askPortal = [this] {
    ++portalAsked;
    return portalAnswer;
  };
  return made;
}

void FakeUnattendedSystem::authorize(const std::string& deviceName) {
  defaults.values = {{host::UnattendedAccess::kEnabledKey, true}, {host::UnattendedAccess::kDeviceNameKey, deviceName}};
}

}  // namespace tolmira::testing
