#pragma once
// Everything unattended access stands on, as fakes, for one test: the user
// defaults, the launchctl runner, the bundle, the user's folders, the
// permissions, the computer name, the desktop portal's dialog and the two
// output streams. A fixture
// derives from it (or holds one) and makes the access from `system`.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/unattended/unattended_access.h"
#include "os/portal_grant.h"
#include "os/testing/fake_desktop_basics.h"
#include "os/testing/fake_unattended_services.h"

namespace tolmira::testing {

class FakeUnattendedSystem {
 public:
  static constexpr const char* kLaunchctl = "/bin/launchctl";
  static constexpr unsigned kUserId = 501;

  // The fakes for a run with these process arguments (the program first).
  host::UnattendedSystem system(std::vector<std::string> arguments, std::filesystem::path configFolder = {});
  // What an installed login item leaves behind: access on under `deviceName`.
  void authorize(const std::string& deviceName);

  os::testing::FakeUserDefaults defaults;
  os::testing::RecordingProcessRunner launchctl;
  os::testing::FakeBundle bundle;
  os::testing::FakeUserFolders folders;
  os::testing::FakePermissions permissions;
  os::testing::FakeComputerName computerName;
  // What the desktop portal's dialog answers, and how often it was shown.
  os::PortalGrantAnswer portalAnswer;
  int portalAsked = 0;
  std::ostringstream output;
  std::ostringstream error;
};

}  // namespace tolmira::testing
