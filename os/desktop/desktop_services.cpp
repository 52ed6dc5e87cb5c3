#include "os/desktop_services.h"

#include <iostream>

#include "os/desktop/display_server.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os {

DesktopServices makeLinuxDesktopServices() {
  DesktopServices services;
  services.mainQueue = makeQtMainQueue();
  if (currentDisplayServer() == DisplayServer::wayland) {
    wayland::WaylandDesktop desktop =
        wayland::gnomeAvailable() ? wayland::makeGnomeDesktop(std::cerr) : wayland::makeUnsupportedDesktop(std::cerr);
    services.capturer = std::move(desktop.capturer);
    services.input = std::move(desktop.input);
    services.permissions = std::move(desktop.permissions);
  } else {
    services.capturer = makeX11ScreenCapturer();
    services.input = makeXTestInputPoster();
    services.permissions = makeX11Permissions();
  }
  services.jpeg = makeTurboJpegEncoder();
  services.h264 = makeX264SessionFactory();
  services.computerName = makeLinuxComputerName();
  services.keepAwake = makeDBusKeepAwake();
  services.bundle = makeLinuxBundle();
  services.userFolders = makeLinuxUserFolders();
  services.backgroundQueue = makeThreadSerialQueue("tolmira-background");
  services.captureQueue = makeThreadSerialQueue("tolmira-capture");
  return services;
}

std::unique_ptr<Permissions> makeDesktopPermissions() {
  // Runs before the window's Qt application exists: the bus is asked only
  // when a command needs the answer.
  if (currentDisplayServer() == DisplayServer::wayland) return wayland::makeGnomePermissions(std::cerr);
  return makeX11Permissions();
}

}  // namespace tolmira::os
