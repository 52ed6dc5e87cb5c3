#pragma once
// Which kind of desktop this session runs on, read once at start. A Wayland
// session gets the Wayland backend even when Xwayland offers an X display:
// Xwayland's root window shows nothing of the Wayland desktop, and XTest
// reaches only X clients.

#include <string_view>

namespace tolmira::os {

enum class DisplayServer { x11, wayland };

// XDG_SESSION_TYPE "wayland" or a non-empty WAYLAND_DISPLAY mean Wayland.
DisplayServer displayServerFrom(std::string_view sessionType, std::string_view waylandDisplay);

// The same, from this process's environment.
DisplayServer currentDisplayServer();

// How a Wayland desktop is seen and driven.
enum class WaylandBackend { portal, mutter, wlroots, none };

// What the desktop offers decides: the portal for a customer's own run (its
// dialog asks the customer), mutter's own interfaces on GNOME for the
// unattended agent (nobody is there to answer a dialog) or where the portal
// is missing, then a wlroots compositor's protocols, and last the portal for
// the unattended agent, with the permission the portal kept at install.
WaylandBackend waylandBackendFor(bool unattendedRun, bool portal, bool mutter, bool wlroots);

}  // namespace tolmira::os
