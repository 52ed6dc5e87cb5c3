#pragma once
// Unattended access: the management command line that installs, reports and
// removes the login item, the settings that record it, and the test that
// decides whether this launch is an authorized unattended run.
//
// Everything runs synchronously on the main thread at start-up, before any
// window exists; launchctl is waited for.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/unattended/unattended_error.h"
#include "os/bundle.h"
#include "os/computer_name.h"
#include "os/desktop_kind.h"
#include "os/permissions.h"
#include "os/portal_grant.h"
#include "os/process_runner.h"
#include "os/user_defaults.h"
#include "os/user_folders.h"

namespace tolmira::host {

// What unattended access uses of the system: the program passes the real
// services, tests pass fakes. Nothing here is owned.
struct UnattendedSystem {
  std::vector<std::string> arguments;  // the process arguments, UTF-8, the program first
  os::UserDefaults& defaults;
  os::ProcessRunner& processes;
  const os::Bundle& bundle;
  const os::UserFolders& folders;
  os::Permissions& permissions;
  const os::ComputerName& computerName;
  std::filesystem::path launchctl;  // the launchctl program
  unsigned userId;
  std::ostream& output;  // results
  std::ostream& error;   // failures
  // The user's configuration folder, where the status command looks for the
  // login item's registration; empty: not looked for.
  std::filesystem::path configFolder = {};
  // Which desktop this session is, asked only by install; none: X11.
  std::function<os::DesktopKind()> desktop = {};
  // Asks the desktop portal's dialog for a permission it keeps, only by an
  // install on a desktop that has nothing but the portal.
  std::function<os::PortalGrantAnswer()> askPortal = {};
};

class UnattendedAccess {
 public:
  static constexpr const char* kEnabledKey = "unattendedAccessEnabled";
  static constexpr const char* kDeviceNameKey = "unattendedAccessDeviceName";
  // The desktop portal's restore token (os/portal_grant.h): a secret, never printed.
  static constexpr const char* kPortalTokenKey = os::kPortalRestoreTokenKey;

  explicit UnattendedAccess(UnattendedSystem system) : system_(std::move(system)) {}

  // The arguments hold one of the four management commands.
  bool managementCommandRequested() const;
  // The arguments hold "--unattended".
  bool unattendedLaunch() const;
  // The stored device name, normalised; empty when absent or unreadable.
  std::string deviceName() const;
  // "--unattended" was given, and the stored settings enable unattended
  // access under a non-empty name. Read afresh on every call.
  bool authorizedRun() const;
  // Runs the management command on the command line, prints its result and
  // returns the exit status (0 or 1); nothing when there is none.
  std::optional<int> handleCommandIfPresent();

  // Whitespace runs (any Unicode white space or line break) become one space,
  // ends are trimmed, and at most the first 80 user-perceived characters stay.
  static std::string normalize(std::string_view text);
  // The value of "--<name>": the next argument, or the text after "--<name>=".
  static std::optional<std::string> commandValue(std::string_view name, const std::vector<std::string>& arguments);

 private:
  struct Stored {
    bool enabled = false;
    std::optional<std::string> deviceName;
    std::optional<std::string> portalToken;
  };

  bool hasArgument(std::string_view flag) const;
  // Throws os::UserDefaultsError when the settings cannot be read.
  Stored stored() const;
  std::string storedDeviceName() const;
  static UnattendedError failure(const std::string& message);
  int runLaunchctl(const std::string& verb, bool requireSuccess);
  void install(const std::optional<std::string>& requestedName, os::DesktopKind desktop);
  std::string keptPortalToken();
  void remove();
  void checkLocation() const;
  std::filesystem::path agentPath() const;
  std::string domain() const;
  void restore(const Stored& previous, const std::optional<std::string>& previousFile, bool registrationAttempted);
  int fail(const std::exception& error);

  UnattendedSystem system_;
};

}  // namespace tolmira::host
