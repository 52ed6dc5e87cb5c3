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

// The running program, from /proc/self/exe.
std::unique_ptr<Bundle> makeLinuxBundle();

}  // namespace tolmira::os
