#pragma once
// Whether this process may see the screen and drive the pointer and keyboard.
// On an X11 desktop that means: the display is reachable and its screen can be
// read (screen capture), and the XTEST extension is present (input). The host
// asks before every capture and every input; nothing here is cached.

#include <memory>

namespace tolmira::os {

class Permissions {
 public:
  virtual ~Permissions() = default;
  // Current state; asks nothing of the user.
  virtual bool screenCaptureAllowed() = 0;
  virtual bool inputAllowed() = 0;
  // Asks the desktop to prompt the user where it can; never waits for the answer.
  virtual void requestScreenCapture() = 0;
  virtual void requestInput() = 0;
};

// The X11 implementation, on the display named by $DISPLAY.
std::unique_ptr<Permissions> makeX11Permissions();

}  // namespace tolmira::os
