#include <system_error>

#include "os/bundle.h"

namespace tolmira::os {

std::filesystem::path bundlePathFor(const std::filesystem::path& executable) {
  const std::filesystem::path normal = executable.lexically_normal();
  for (std::filesystem::path folder = normal.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (folder.extension() == ".app") return folder;
  }
  return normal.parent_path();
}

namespace {

class LinuxBundle final : public Bundle {
 public:
  LinuxBundle() {
    std::error_code error;
    executable_ = std::filesystem::read_symlink("/proc/self/exe", error);
  }
  std::filesystem::path executable() const override { return executable_; }
  std::filesystem::path path() const override { return bundlePathFor(executable_); }

 private:
  std::filesystem::path executable_;
};

}  // namespace

std::unique_ptr<Bundle> makeLinuxBundle() { return std::make_unique<LinuxBundle>(); }

}  // namespace tolmira::os
