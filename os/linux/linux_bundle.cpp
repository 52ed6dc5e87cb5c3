#include <string>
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

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The path as text with exactly one trailing separator.
std::string folderPrefix(const std::filesystem::path& folder) {
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text == "/" ? text : text + "/";
}

}  // namespace

bool isInstalledBundle(const std::filesystem::path& bundle, const std::filesystem::path& home) {
  std::filesystem::path normal = bundle.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  if (normal.extension() != ".app" || !normal.is_absolute()) return false;
  const std::string path = normal.string();
  // The Debian package installs "/usr/lib/tolmira-support/Tolmira Support.app".
  if (startsWith(path, "/Applications/") || startsWith(path, "/usr/lib/tolmira-support/")) return true;
  if (home.empty() || !home.is_absolute()) return false;
  if (startsWith(path, folderPrefix(home) + "Applications/")) return true;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(home, error);
  return !error && startsWith(path, folderPrefix(resolved) + "Applications/");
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
