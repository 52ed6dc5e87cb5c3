#include "os/desktop_services.h"

#include <iostream>

#include "os/desktop/display_server.h"
#include "os/desktop_kind.h"
#include "os/user_defaults.h"
#include "os/wayland/wayland_desktop.h"
#include "os/wayland/wlroots/data_control_clipboard.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace tolmira::os {
namespace {

// A wlroots compositor (sway and its family) offers screen copy to its
// clients; GNOME and KDE do not.
bool wlrootsAvailable() { return makeWlrootsPermissions()->screenCaptureAllowed(); }

// Wayland permissions chosen at the first question, not when made: the
// unattended commands make them before the Qt application (and so the bus)
// exists.
class WaylandPermissions final : public Permissions {
 public:
  bool screenCaptureAllowed() override { return chosen().screenCaptureAllowed(); }
  bool inputAllowed() override { return chosen().inputAllowed(); }
  void requestScreenCapture() override { chosen().requestScreenCapture(); }
  void requestInput() override { chosen().requestInput(); }

 private:
  Permissions& chosen() {
    if (!chosen_) {
      chosen_ = currentDesktopKind() == DesktopKind::wlroots ? makeWlrootsPermissions()
                                                             : wayland::makeGnomePermissions(std::cerr);
    }
    return *chosen_;
  }
  std::unique_ptr<Permissions> chosen_;
};

}  // namespace

DesktopKind chooseDesktop(DisplayServer server, bool gnomeOffered, bool wlrootsOffered, bool portalOffered) {
  if (server == DisplayServer::x11) return DesktopKind::x11;
  if (gnomeOffered) return DesktopKind::gnome;
  if (wlrootsOffered) return DesktopKind::wlroots;
  if (portalOffered) return DesktopKind::portal;
  return DesktopKind::unsupportedWayland;
}

DesktopKind currentDesktopKind() {
  const DisplayServer server = currentDisplayServer();
  if (server == DisplayServer::x11) return DesktopKind::x11;
  const bool gnome = wayland::gnomeAvailable();
  const bool wlroots = !gnome && wlrootsAvailable();
  return chooseDesktop(server, gnome, wlroots, !gnome && !wlroots && wayland::portalAvailable());
}

std::unique_ptr<TextClipboard> makeDesktopTextClipboard() {
  if (currentDisplayServer() != DisplayServer::wayland) return nullptr;
  return makeDataControlClipboard();
}

DesktopServices makeLinuxDesktopServices(bool unattendedRun) {
  DesktopServices services;
  services.mainQueue = makeQtMainQueue();
  if (currentDisplayServer() == DisplayServer::wayland) {
    const bool mutter = wayland::gnomeAvailable();
    const bool wlroots = !mutter && wlrootsAvailable();
    // The unattended agent needs the portal only where nothing else serves.
    const bool portal = (!unattendedRun || (!mutter && !wlroots)) && wayland::portalAvailable();
    const WaylandBackend backend = waylandBackendFor(unattendedRun, portal, mutter, wlroots);
    if (backend == WaylandBackend::portal) {
      wayland::WaylandDesktop desktop =
          unattendedRun ? wayland::makeUnattendedPortalDesktop(
                              std::cerr, std::shared_ptr<UserDefaults>(makeJsonUserDefaults(defaultUserDefaultsPath())))
                        : wayland::makePortalDesktop(std::cerr);
      services.capturer = std::move(desktop.capturer);
      services.input = std::move(desktop.input);
      services.permissions = std::move(desktop.permissions);
    } else if (backend == WaylandBackend::wlroots) {
      services.capturer = makeWlrootsScreenCapturer();
      services.input = makeWlrootsInputPoster();
      services.permissions = makeWlrootsPermissions();
    } else {
      wayland::WaylandDesktop desktop = backend == WaylandBackend::mutter ? wayland::makeGnomeDesktop(std::cerr)
                                                                          : wayland::makeUnsupportedDesktop(std::cerr);
      services.capturer = std::move(desktop.capturer);
      services.input = std::move(desktop.input);
      services.permissions = std::move(desktop.permissions);
    }
  } else {
    services.capturer = makeX11ScreenCapturer();
    services.input = makeXTestInputPoster();
    services.clipboard = makeX11DesktopClipboard();
    services.permissions = makeX11Permissions();
  }
  services.jpeg = makeTurboJpegEncoder();
  services.h264 = makeX264SessionFactory();
  services.computerName = makeLinuxComputerName();
  std::vector<std::unique_ptr<KeepAwake>> keepAwake;
  keepAwake.push_back(makeDBusKeepAwake());
  // On Wayland the X server's screen saver belongs to Xwayland, not to the
  // desktop the customer sees: the session bus's inhibit covers it there.
  if (currentDisplayServer() == DisplayServer::x11)
    keepAwake.push_back(makeX11KeepAwake(defaultX11KeepAwakeStateFile()));
  services.keepAwake = combineKeepAwake(std::move(keepAwake));
  services.bundle = makeLinuxBundle();
  services.userFolders = makeLinuxUserFolders();
  services.backgroundQueue = makeThreadSerialQueue("tolmira-background");
  services.captureQueue = makeThreadSerialQueue("tolmira-capture");
  return services;
}

std::unique_ptr<Permissions> makeDesktopPermissions() {
  // Runs before the window's Qt application exists: the bus is asked only
  // when a command needs the answer.
  if (currentDisplayServer() == DisplayServer::wayland) return std::make_unique<WaylandPermissions>();
  return makeX11Permissions();
}

}  // namespace tolmira::os
