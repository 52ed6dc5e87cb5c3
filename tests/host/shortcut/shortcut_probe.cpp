// Runs createDesktopShortcut for the program it is, on the real Linux
// services: copied into a ".app" bundle, it shows what the installed program
// would do. Prints "ok" or "code: message".

#include <iostream>

#include "host/shortcut/desktop_shortcut.h"
#include "os/launcher_trust.h"

int main() {
  const auto failure = tolmira::host::createDesktopShortcut(
      *tolmira::os::makeLinuxBundle(), *tolmira::os::makeLinuxUserFolders(), tolmira::os::markLauncherTrusted);
  if (failure) {
    std::cout << failure->code << ": " << failure->message << "\n";
  } else {
    std::cout << "ok\n";
  }
  return 0;
}
