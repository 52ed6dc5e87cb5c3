#pragma once
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else "$HOME/.config". The program's own files live in its
// "tolmira-support" sub-folder.

#include <filesystem>

namespace tolmira::os {

std::filesystem::path userConfigFolder();

}  // namespace tolmira::os
