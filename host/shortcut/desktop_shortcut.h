#pragma once
// Puts a launcher for the installed program on the user's Desktop: a desktop
// entry "Tolmira Support.desktop" that starts the bundle's program with the
// bundle's icon, executable and marked trusted where the desktop asks for it
// (a link to the bundle folder would only open a file manager). Nothing on
// the Desktop is ever replaced or deleted: the same launcher already there is
// accepted, anything else of that name is refused.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "os/bundle.h"
#include "os/user_folders.h"

namespace tolmira::host {

inline constexpr const char* kShortcutName = "Tolmira Support.desktop";

// The answer for the app library: nothing on success, else an error reply.
struct ShortcutFailure {
  std::string code;
  std::string message;
  bool operator==(const ShortcutFailure&) const = default;
};

// Marks a launcher as one the user trusts; best effort, never fails.
using LauncherTrust = std::function<void(const std::filesystem::path& launcher)>;

// The launcher's text for the bundle.
std::string desktopShortcutText(const os::Bundle& bundle);

std::optional<ShortcutFailure> createDesktopShortcut(const os::Bundle& bundle, const os::UserFolders& folders,
                                                     const LauncherTrust& trust);

}  // namespace tolmira::host
