#include "host/unattended/login_item_registration.h"

#include <system_error>

#include "host/unattended/launch_agent.h"

namespace tolmira::host {

std::optional<std::string> describeLoginItemRegistration(const std::filesystem::path& configFolder) {
  if (configFolder.empty()) return std::nullopt;
  const std::string label = launch_agent::kLabel;
  const std::filesystem::path unit = configFolder / "systemd" / "user" / (label + ".service");
  const std::filesystem::path autostart = configFolder / "autostart" / (label + ".desktop");
  std::error_code error;
  const bool hasUnit = std::filesystem::exists(unit, error);
  const bool hasAutostart = std::filesystem::exists(autostart, error);
  if (hasUnit && hasAutostart)
    return "The login item is both the systemd user service \"" + unit.string() + "\" and the autostart entry \"" +
           autostart.string() + "\".";
  if (hasUnit) return "The login item is the systemd user service \"" + unit.string() + "\".";
  if (hasAutostart) return "The login item is the autostart entry \"" + autostart.string() + "\".";
  return std::nullopt;
}

}  // namespace tolmira::host
