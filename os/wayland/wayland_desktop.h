#pragma once
// The services that see and drive a Wayland desktop: screen capture, input
// and the permission checks, made together because they share one session
// with the compositor.

#include <iosfwd>
#include <memory>

#include "os/input_poster.h"
#include "os/permissions.h"
#include "os/screen_capturer.h"
#include "os/user_defaults.h"

namespace tolmira::os::wayland {

// Error domain of the Wayland capturer's own failures.
inline constexpr const char* kCaptureErrorDomain = "WaylandScreenCaptureErrorDomain";

struct WaylandDesktop {
  std::unique_ptr<ScreenCapturer> capturer;
  std::unique_ptr<InputPoster> input;
  std::unique_ptr<Permissions> permissions;
};

// GNOME: mutter's screen-cast and remote-desktop interfaces are on the
// session bus.
bool gnomeAvailable();

// GNOME through mutter's own interfaces: no dialog, so unattended access
// works too. Input goes to the monitor being shared while a stream runs.
// Permissions are granted while mutter's interfaces are on the bus; without
// them they are refused and the reason goes once to `diagnostics`.
WaylandDesktop makeGnomeDesktop(std::ostream& diagnostics);
// Only those permissions; asks the bus nothing until asked.
std::unique_ptr<Permissions> makeGnomePermissions(std::ostream& diagnostics);

// The desktop portal's RemoteDesktop interface is on the session bus (GNOME,
// KDE Plasma and others).
bool portalAvailable();

// Through the desktop portal: asking for access shows the desktop's own share
// dialog and waits for the user's answer; the permissions are what the user
// allowed there, until the desktop ends the sharing. Why a dialog gave
// nothing goes to `diagnostics`.
WaylandDesktop makePortalDesktop(std::ostream& diagnostics);

// The same for an unattended run, which nobody answers a dialog for: the
// session opens with the portal's restore token kept in `defaults` (see
// os/portal_grant.h), at once and whenever asked while none is open, and the
// new token the portal gives back is kept in its place. A portal that would
// show its dialog instead is given a few seconds, then the permissions stay
// refused (the reason on `diagnostics`).
WaylandDesktop makeUnattendedPortalDesktop(std::ostream& diagnostics, std::shared_ptr<UserDefaults> defaults);

// A desktop this program cannot see or drive: permissions answer no (and say
// why once on `diagnostics`), capture fails with that reason, input is
// dropped.
WaylandDesktop makeUnsupportedDesktop(std::ostream& diagnostics);

}  // namespace tolmira::os::wayland
