#pragma once
// The desktop portal's services with the way their sessions open given: the
// program opens them through the portal (wayland_desktop.h), tests script
// the portal's answers.

#include <functional>
#include <memory>
#include <ostream>
#include <variant>

#include "os/wayland/portal_session.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {

// Opens one portal session, blocking until it is open or refused; `cancel`
// fires when the program gives up on it.
using PortalOpener = std::function<std::variant<std::shared_ptr<PortalSession>, PortalRefusal>(PortalCancel&)>;

// Asking for access opens a session with `open` on a thread of its own. An
// `unattended` desktop opens one at once too, and again whenever it is asked
// while none is open or opening; its questions never wait for the opening.
WaylandDesktop makePortalDesktop(PortalOpener open, bool unattended, std::ostream& diagnostics);

}  // namespace tolmira::os::wayland
