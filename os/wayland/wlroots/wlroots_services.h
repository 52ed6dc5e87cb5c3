#pragma once
// The desktop services of a wlroots compositor (sway and its family), which
// offers no remote-desktop portal: capture through its screen-copy protocol,
// input through its virtual pointer and keyboard protocols. All of them talk
// to the compositor named by $WAYLAND_DISPLAY.

#include <memory>

#include "os/input_poster.h"
#include "os/permissions.h"
#include "os/screen_capturer.h"

namespace tolmira::os {

// Error domain of the wlroots capturer's own failures.
inline constexpr const char* kWlrootsCaptureErrorDomain = "WlrootsScreenCaptureErrorDomain";

// Screen-copy of one output into reused shared-memory buffers; damage tells
// new pictures from idle samples. Displays are the compositor's outputs, their
// bounds in layout coordinates.
std::unique_ptr<ScreenCapturer> makeWlrootsScreenCapturer();

// A virtual pointer aimed in layout coordinates and a virtual keyboard that
// places keys by position, with the layout the compositor's keyboard uses (or,
// without a keyboard, xkbcommon's default from the XKB_DEFAULT_* variables).
// Command acts as Control and Control as the Super key, as on X11.
std::unique_ptr<InputPoster> makeWlrootsInputPoster();

// Capture is allowed when the compositor offers screen copy; input when it
// offers both the virtual pointer and the virtual keyboard.
std::unique_ptr<Permissions> makeWlrootsPermissions();

}  // namespace tolmira::os
