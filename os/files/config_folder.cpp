#include "os/files/config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tolmira::os {

std::filesystem::path userConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
    return std::filesystem::path(entry->pw_dir) / ".config";
  return "/.config";
}

}  // namespace tolmira::os
