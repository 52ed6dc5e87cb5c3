#pragma once
// How the login item is registered with this desktop, as the launchctl
// helper in the bundle registers it: a systemd user service where the
// session runs systemd's graphical target, an XDG autostart entry elsewhere.
// Found by the files the helper writes, for the status command.

#include <filesystem>
#include <optional>
#include <string>

namespace tolmira::host {

// One sentence naming the registration(s) found under the user's
// configuration folder; nothing when there is none (another launchctl, or
// nothing installed).
std::optional<std::string> describeLoginItemRegistration(const std::filesystem::path& configFolder);

}  // namespace tolmira::host
