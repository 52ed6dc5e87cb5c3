#pragma once
// Puts a symbolic link "Tolmira Support.app" to the installed bundle on the
// user's Desktop. Nothing on the Desktop is ever replaced or deleted: an
// existing link to this bundle is accepted, anything else of that name is
// refused.

#include <optional>
#include <string>

#include "os/bundle.h"
#include "os/user_folders.h"

namespace tolmira::host {

inline constexpr const char* kShortcutName = "Tolmira Support.app";

// The answer for the app library: nothing on success, else an error reply.
struct ShortcutFailure {
  std::string code;
  std::string message;
  bool operator==(const ShortcutFailure&) const = default;
};

std::optional<ShortcutFailure> createDesktopShortcut(const os::Bundle& bundle, const os::UserFolders& folders);

}  // namespace tolmira::host
