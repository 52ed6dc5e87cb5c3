#pragma once
// The desktop portal's restore token of an unattended run: the one kept from
// the last session opens the next without the dialog, and the new one the
// portal gives back is kept in its place (a token opens one session only).
// Tokens are secrets: nothing here writes one anywhere but the settings.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "os/user_defaults.h"
#include "os/wayland/portal_session.h"

namespace tolmira::os::wayland {

// Opens a session with `token`; answers the token the portal gave back (empty
// when none) or why there is no session.
using OpenWithToken = std::function<std::variant<std::string, PortalRefusal>(const std::string& token)>;

// Opens with the kept token and keeps the new one; nothing when the session
// is open. Without a kept token (or with settings that cannot be read)
// nothing is opened: the portal would only show its dialog to nobody. A
// portal that gives no new token back leaves the kept one; one that cannot
// be saved is said on `diagnostics`, and the session stays open.
std::optional<PortalRefusal> openWithKeptToken(UserDefaults& defaults, const OpenWithToken& open,
                                               std::ostream& diagnostics);

}  // namespace tolmira::os::wayland
