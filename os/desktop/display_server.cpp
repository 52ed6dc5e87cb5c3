#include "os/desktop/display_server.h"

#include <cstdlib>

namespace tolmira::os {

DisplayServer displayServerFrom(std::string_view sessionType, std::string_view waylandDisplay) {
  if (sessionType == "wayland" || !waylandDisplay.empty()) return DisplayServer::wayland;
  return DisplayServer::x11;
}

WaylandBackend waylandBackendFor(bool unattendedRun, bool portal, bool mutter, bool wlroots) {
  if (portal && !unattendedRun) return WaylandBackend::portal;
  if (mutter) return WaylandBackend::mutter;
  if (wlroots) return WaylandBackend::wlroots;
  // An unattended run through the portal opens with the permission kept at
  // install.
  if (portal) return WaylandBackend::portal;
  return WaylandBackend::none;
}

DisplayServer currentDisplayServer() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return displayServerFrom(type ? type : "", wayland ? wayland : "");
}

}  // namespace tolmira::os
