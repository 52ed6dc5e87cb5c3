#pragma once
// The parts of a box that no monitor covers: a desktop of monitors of
// different sizes, or with space between them, has corners no one can see.
// They are blanked in its pictures, so the technician sees only what the
// customer can see (a window moved off every monitor stays private).

#include <vector>

#include "os/screen_capturer.h"

namespace tolmira::os::x11 {

// Rectangles inside `box` that none of `covers` overlaps, without overlaps
// among themselves.
std::vector<ScreenRect> uncoveredAreas(const ScreenRect& box, const std::vector<ScreenRect>& covers);

}  // namespace tolmira::os::x11
