#pragma once
// Desktop launchers the user placed themselves still ask before they run
// unless they are marked trusted: GNOME's file manager reads the file's
// "metadata::trusted", Xfce's the file's checksum in
// "metadata::xfce-exe-checksum". Both live in GIO's metadata store, written
// with the gio command where the desktop has it.

#include <filesystem>

namespace tolmira::os {

// Best effort: without gio (or its metadata store) nothing happens.
void markLauncherTrusted(const std::filesystem::path& launcher);

}  // namespace tolmira::os
