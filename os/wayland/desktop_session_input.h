#pragma once
// Input for a compositor session (mutter's or the portal's): pointer moves in
// the cast monitor's pixels, evdev buttons, discrete wheel steps and keys by
// position (evdev codes from the key-position table).

#include <memory>

#include "os/input_poster.h"
#include "os/wayland/screen_cast_stream.h"

namespace tolmira::os::wayland {

// Input goes to `active`'s session while a stream runs; otherwise it is dropped.
std::unique_ptr<InputPoster> makeDesktopSessionInputPoster(std::shared_ptr<ActiveSession> active);

}  // namespace tolmira::os::wayland
