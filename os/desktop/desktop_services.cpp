#include "os/desktop_services.h"

namespace tolmira::os {

DesktopServices makeLinuxDesktopServices() {
  DesktopServices services;
  services.mainQueue = makeQtMainQueue();
  services.capturer = makeX11ScreenCapturer();
  services.jpeg = makeTurboJpegEncoder();
  services.h264 = makeX264SessionFactory();
  services.input = makeXTestInputPoster();
  services.clipboard = makeX11DesktopClipboard();
  services.permissions = makeX11Permissions();
  services.computerName = makeLinuxComputerName();
  services.keepAwake = makeDBusKeepAwake();
  services.bundle = makeLinuxBundle();
  services.userFolders = makeLinuxUserFolders();
  services.backgroundQueue = makeThreadSerialQueue("tolmira-background");
  services.captureQueue = makeThreadSerialQueue("tolmira-capture");
  return services;
}

}  // namespace tolmira::os
