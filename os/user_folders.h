#pragma once
// The current user's home and Desktop folders.

#include <filesystem>
#include <memory>
#include <optional>

namespace tolmira::os {

class UserFolders {
 public:
  virtual ~UserFolders() = default;
  // The home folder ($HOME, else the password database's entry).
  virtual std::filesystem::path home() const = 0;
  // The Desktop folder when it exists, else nothing.
  virtual std::optional<std::filesystem::path> desktop() const = 0;
};

// XDG rules: $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DESKTOP_DIR), else ~/Desktop.
std::unique_ptr<UserFolders> makeLinuxUserFolders();

}  // namespace tolmira::os
