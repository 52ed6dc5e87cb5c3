#pragma once
// The real operating-system services behind unattended access, owned for the
// whole run of the program, and the unattended status the host bridge reads.

#include <memory>
#include <string>
#include <vector>

#include "host/bridge/unattended_status.h"
#include "host/unattended/unattended_access.h"

namespace tolmira::host {

class SystemServices {
 public:
  // `arguments`: the process arguments as UTF-8, the program first.
  explicit SystemServices(std::vector<std::string> arguments);
  ~SystemServices();
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  UnattendedAccess& unattendedAccess() { return *unattendedAccess_; }
  // Both answers are read afresh from the settings on every call.
  UnattendedStatus unattendedStatus();

 private:
  std::unique_ptr<os::UserDefaults> defaults_;
  std::unique_ptr<os::ProcessRunner> processes_;
  std::unique_ptr<os::Bundle> bundle_;
  std::unique_ptr<os::UserFolders> folders_;
  std::unique_ptr<os::Permissions> permissions_;
  std::unique_ptr<os::ComputerName> computerName_;
  std::unique_ptr<UnattendedAccess> unattendedAccess_;
};

}  // namespace tolmira::host
