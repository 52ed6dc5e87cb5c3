#include "os/wayland/kept_portal_token.h"

#include "os/portal_grant.h"

namespace tolmira::os::wayland {

std::optional<PortalRefusal> openWithKeptToken(UserDefaults& defaults, const OpenWithToken& open,
                                               std::ostream& diagnostics) {
  std::string kept;
  try {
    kept = defaults.stringValue(kPortalRestoreTokenKey).value_or("");
  } catch (const UserDefaultsError& error) {
    return PortalRefusal{false, std::string("the kept permission cannot be read: ") + error.what()};
  }
  if (kept.empty()) {
    return PortalRefusal{false, "no permission of the desktop portal is kept; run --install-unattended again"};
  }
  auto opened = open(kept);
  if (auto* refusal = std::get_if<PortalRefusal>(&opened)) return *refusal;
  const std::string& next = std::get<std::string>(opened);
  if (next.empty() || next == kept) return std::nullopt;
  try {
    defaults.update({{kPortalRestoreTokenKey, DefaultsValue(next)}});
  } catch (const UserDefaultsError& error) {
    diagnostics << "Tolmira Support capture diagnostic: the desktop portal's renewed permission could not be kept ("
                << error.what() << "); the next unattended run may need --install-unattended again.\n";
  }
  return std::nullopt;
}

}  // namespace tolmira::os::wayland
