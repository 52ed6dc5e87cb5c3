#pragma once
// macOS virtual key codes name physical keys by their place on the keyboard.
// This finds the Linux (evdev) code of the key in the same place, so that the
// customer's own layout decides which character it types. The X key code of
// a physical key is its evdev code + 8.

#include <optional>

namespace tolmira::os {

// Command becomes Control (so Command+C copies and Command+V pastes on the
// desktop) and Control becomes the Super key, keeping every modifier
// reachable. Nothing for codes without a key on PC keyboards (Fn).
std::optional<int> evdevCodeForMacKey(int macKeyCode);

inline constexpr int kEvdevToXKeycode = 8;

}  // namespace tolmira::os
