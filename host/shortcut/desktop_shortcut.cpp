#include "host/shortcut/desktop_shortcut.h"

#include <filesystem>
#include <system_error>

#include "contract/host_errors.h"

namespace tolmira::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDifferentItem = "A different item named Tolmira Support already exists on the Desktop.";

// Absolute, without "." and ".." and without a trailing separator.
fs::path standardised(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Installed means a ".app" bundle under "/Applications/" or "~/Applications/".
bool isInstalled(const fs::path& bundle, const fs::path& home) {
  if (bundle.extension() != ".app") return false;
  const std::string path = bundle.string();
  const std::string homeApplications = standardised(home / "Applications").string() + "/";
  return startsWith(path, "/Applications/") || startsWith(path, homeApplications);
}

ShortcutFailure failure(const std::string& message) { return {contract::error::kShortcutFailed, message}; }

// The file system's description, as a sentence.
std::string describe(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

std::optional<ShortcutFailure> createDesktopShortcut(const os::Bundle& bundle, const os::UserFolders& folders) {
  const fs::path target = standardised(bundle.path());
  if (!isInstalled(target, folders.home())) {
    return ShortcutFailure{contract::error::kInstallFirst.code, contract::error::kInstallFirst.message};
  }
  const std::optional<fs::path> desktop = folders.desktop();
  if (!desktop)
    return ShortcutFailure{contract::error::kDesktopUnavailable.code, contract::error::kDesktopUnavailable.message};

  const fs::path shortcut = *desktop / kShortcutName;
  std::error_code error;
  // exists() follows links: a dangling link counts as nothing there, and the
  // attempt to create the link then reports that an item is in the way.
  if (!fs::exists(shortcut, error)) {
    error.clear();
    fs::create_symlink(target, shortcut, error);
    if (error) return failure(describe(error));
    return std::nullopt;
  }
  const fs::path destination = fs::read_symlink(shortcut, error);
  if (error) return failure(kDifferentItem);  // a file, a folder, a copy of the program
  const fs::path resolved = destination.is_absolute() ? destination : *desktop / destination;
  if (standardised(resolved) == target) return std::nullopt;
  return failure(kDifferentItem);
}

}  // namespace tolmira::host
