#pragma once
// Where the running program lives. The installed program sits inside a folder
// whose name ends ".app" (for example "~/Applications/Tolmira Support.app"):
// that folder is the bundle. A program run from anywhere else has no such
// ancestor, and its own folder stands in for the bundle.

#include <filesystem>
#include <memory>

namespace tolmira::os {

class Bundle {
 public:
  virtual ~Bundle() = default;
  // Absolute path of the running program's executable, as the system reports it.
  virtual std::filesystem::path executable() const = 0;
  // Absolute, lexically normalised path of the bundle folder (no trailing slash).
  virtual std::filesystem::path path() const = 0;
};

// The nearest ancestor of `executable` whose name ends ".app", else the
// executable's folder; normalised.
std::filesystem::path bundlePathFor(const std::filesystem::path& executable);

// Whether `bundle` is an installed copy: a folder ending ".app" under
// "/Applications/", "/usr/lib/tolmira-support/" (where the package installs
// it) or the home folder's "Applications/", nested folders included. The home folder counts both as given and with its
// links resolved, since the system reports the program's own path with links resolved. Everything that refuses to work
// from an uninstalled copy asks this.
bool isInstalledBundle(const std::filesystem::path& bundle, const std::filesystem::path& home);

// The running program, from /proc/self/exe.
std::unique_ptr<Bundle> makeLinuxBundle();

}  // namespace tolmira::os
