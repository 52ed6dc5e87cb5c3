#pragma once
// A session with the compositor whose screen is being cast and where input
// lands: mutter's own remote desktop or the desktop portal's. Input goes to
// the cast monitor, in its own pixels (0, 0 at its top-left corner).
//
// Threads: input calls may come from any thread and each waits for one short
// round trip; callbacks arrive on the bus thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "os/screen_capturer.h"

namespace tolmira::os::wayland {

class DesktopSession {
 public:
  virtual ~DesktopSession() = default;
  virtual const DisplayInfo& display() const = 0;
  virtual void movePointer(double x, double y) = 0;
  virtual void pressButton(int evdevButton, bool pressed) = 0;
  virtual void turnWheel(bool horizontal, int steps) = 0;  // steps: positive down or right
  virtual void pressKey(int evdevCode, bool pressed) = 0;
};

// What a capture stream hears from its session.
struct CastCallbacks {
  // The PipeWire node to read, on the daemon behind `remoteFd` (a socket the
  // receiver may copy; closed after the call) or, when negative, on the
  // user's own daemon.
  std::function<void(int remoteFd, std::uint32_t node)> streamReady;
  std::function<void()> closed;  // the desktop ended the session
};

// Opens the session a capture stream reads; blocks on D-Bus.
using CastOpener = std::function<std::variant<std::shared_ptr<DesktopSession>, std::string>(CastCallbacks)>;

}  // namespace tolmira::os::wayland
