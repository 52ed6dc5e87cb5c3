#pragma once
// The name the owner gave this computer, as the system stores it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tolmira::os {

class ComputerName {
 public:
  virtual ~ComputerName() = default;
  // The stored name exactly as read (callers trim it), or nothing when the
  // system has none. May block briefly on file or system access: call it off
  // the main thread where that matters.
  virtual std::optional<std::string> read() const = 0;
};

// PRETTY_HOSTNAME from /etc/machine-info when set, else the host name.
std::unique_ptr<ComputerName> makeLinuxComputerName();
// The same with another machine-info file (tests).
std::unique_ptr<ComputerName> makeLinuxComputerName(const std::filesystem::path& machineInfo);

}  // namespace tolmira::os
