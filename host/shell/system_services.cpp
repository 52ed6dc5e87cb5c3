#include "host/shell/system_services.h"

#include <unistd.h>

#include <iostream>

#include "host/unattended/launchctl_settings.h"
#include "os/computer_name.h"
#include "os/desktop_kind.h"
#include "os/desktop_services.h"
#include "os/files/config_folder.h"
#include "os/permissions.h"
#include "os/portal_grant.h"

namespace tolmira::host {

SystemServices::SystemServices(std::vector<std::string> arguments) {
  const LaunchctlSettings launchctl = readLaunchctlSettings();
  defaults_ = os::makeJsonUserDefaults(os::defaultUserDefaultsPath());
  processes_ = os::makePosixProcessRunner(launchctl.timeLimit);
  bundle_ = os::makeLinuxBundle();
  folders_ = os::makeLinuxUserFolders();
  permissions_ = os::makeDesktopPermissions();
  computerName_ = os::makeLinuxComputerName();
  unattendedAccess_ = std::make_unique<UnattendedAccess>(
      UnattendedSystem{std::move(arguments), *defaults_, *processes_, *bundle_, *folders_, *permissions_,
                       *computerName_, launchctl.program, static_cast<unsigned>(::getuid()), std::cout, std::cerr,
                       os::userConfigFolder(), os::currentDesktopKind, os::askPortalToKeepGrant});
}

SystemServices::~SystemServices() = default;

UnattendedStatus SystemServices::unattendedStatus() {
  UnattendedAccess* access = unattendedAccess_.get();
  return {[access] { return access->authorizedRun(); }, [access] { return access->deviceName(); }};
}

}  // namespace tolmira::host
