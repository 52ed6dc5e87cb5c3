#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "os/user_folders.h"

namespace tolmira::os {
namespace {

std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::filesystem::path configFolder(const std::filesystem::path& home) {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
  return home / ".config";
}

// XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path, as xdg-user-dirs writes it.
std::optional<std::filesystem::path> configuredDesktop(const std::filesystem::path& home) {
  std::ifstream file(configFolder(home) / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return home / std::filesystem::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

class LinuxUserFolders final : public UserFolders {
 public:
  std::filesystem::path home() const override { return homeFolder(); }
  std::optional<std::filesystem::path> desktop() const override {
    const std::filesystem::path home = homeFolder();
    const std::filesystem::path desktop = configuredDesktop(home).value_or(home / "Desktop");
    std::error_code error;
    if (!std::filesystem::is_directory(desktop, error)) return std::nullopt;
    return desktop.lexically_normal();
  }
};

}  // namespace

std::unique_ptr<UserFolders> makeLinuxUserFolders() { return std::make_unique<LinuxUserFolders>(); }

}  // namespace tolmira::os
