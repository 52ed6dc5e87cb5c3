#include "host/shortcut/desktop_shortcut.h"

#include <filesystem>
#include <system_error>

#include "contract/host_errors.h"
#include "os/files/atomic_file.h"
#include "os/files/desktop_entry.h"

namespace tolmira::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDifferentItem = "A different item named Tolmira Support already exists on the Desktop.";
// Executable, as desktops only start launchers their owner may run.
constexpr unsigned kLauncherMode = 0755;

ShortcutFailure failure(const std::string& message) { return {contract::error::kShortcutFailed, message}; }

// The file system's description, as a sentence.
std::string describe(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// The launcher already there: a regular file (links followed) with exactly
// our text.
bool isSameLauncher(const fs::path& shortcut, const std::string& text) {
  try {
    const std::optional<std::string> bytes = os::readWholeFile(shortcut);
    return bytes && *bytes == text && fs::is_regular_file(shortcut);
  } catch (const os::FileError&) {
    return false;  // a folder, an unreadable file: not ours
  }
}

}  // namespace

std::string desktopShortcutText(const os::Bundle& bundle) {
  const fs::path folder = bundle.path();
  return os::desktop_entry::launcherText({
      .name = "Tolmira Support",
      .comment = "Let a technician see and control this computer",
      .command = {bundle.executable().lexically_normal().string()},
      .icon = folder / "share" / "icons" / "hicolor" / "scalable" / "apps" / "com.tolmira.support.svg",
      .extra = {{"Categories", "Network;RemoteAccess;"}, {"StartupNotify", "true"}},
  });
}

std::optional<ShortcutFailure> createDesktopShortcut(const os::Bundle& bundle, const os::UserFolders& folders,
                                                     const LauncherTrust& trust) {
  if (!os::isInstalledBundle(bundle.path(), folders.home())) {
    return ShortcutFailure{contract::error::kInstallFirst.code, contract::error::kInstallFirst.message};
  }
  const std::optional<fs::path> desktop = folders.desktop();
  if (!desktop)
    return ShortcutFailure{contract::error::kDesktopUnavailable.code, contract::error::kDesktopUnavailable.message};

  std::string text;
  try {
    text = desktopShortcutText(bundle);
  } catch (const os::desktop_entry::EntryError&) {
    // A path with a line break cannot be written into a launcher.
    return failure(describe(std::make_error_code(std::errc::invalid_argument)));
  }
  const fs::path shortcut = *desktop / kShortcutName;
  std::error_code error;
  // exists() follows links: a dangling link counts as nothing there, and the
  // attempt to create the launcher then reports that an item is in the way.
  if (!fs::exists(shortcut, error)) {
    if (const std::error_code created = os::createNewFile(shortcut, text, kLauncherMode)) {
      return failure(describe(created));
    }
  } else if (!isSameLauncher(shortcut, text)) {
    return failure(kDifferentItem);  // another launcher, a folder, a copy of the program
  }
  if (trust) trust(shortcut);
  return std::nullopt;
}

}  // namespace tolmira::host
