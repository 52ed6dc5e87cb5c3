#pragma once
// The clipboard of a compositor that offers data control (sway and the
// wlroots family, KDE Plasma): read and set without a window or its focus,
// over a connection of its own to the compositor named by $WAYLAND_DISPLAY.

#include <memory>

#include "os/text_clipboard.h"

namespace tolmira::os {

// Nothing when no compositor answers or it offers no data control. Lives on
// the main thread: the text set here is served from its event loop.
std::unique_ptr<TextClipboard> makeDataControlClipboard();

}  // namespace tolmira::os
