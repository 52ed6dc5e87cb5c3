#pragma once
// Whether this process may see the screen and drive the pointer and keyboard.
// On an X11 desktop that means: the display is reachable and its screen can be
// read (screen capture), and the XTEST extension is present (input). The host
// asks before every capture and every input; nothing here is cached.

#include <functional>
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
  // Asks for both and calls `answered` (on any thread) once they are settled.
  // Where the desktop asks the user in a dialog of its own, that is once the
  // user has answered it; elsewhere the prompts are only shown, at once.
  virtual void requestAccess(std::function<void()> answered) {
    requestScreenCapture();
    requestInput();
    answered();
  }
  // The user answers in a share dialog of the desktop's own, not in the
  // system settings.
  virtual bool askedInDialog() { return false; }
  // Support has ended: access that lasts only while this program holds it (a
  // desktop portal's session) is given back, and with it goes the desktop's
  // sharing indicator; the next request asks again. A dialog still open is
  // withdrawn.
  virtual void giveBack() {}
};

// The X11 implementation, on the display named by $DISPLAY.
std::unique_ptr<Permissions> makeX11Permissions();

}  // namespace tolmira::os
