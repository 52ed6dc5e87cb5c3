#pragma once
// Desktop-like content for the capture benchmarks: a wallpaper, windows with
// title bars, lines of text and icons, painted once with Qt and put on a
// window that covers the X screen; and a small animation that changes one
// part of the screen every few milliseconds, so every frame interval brings
// something new, as a busy desktop does.

#include <xcb/xcb.h>

#include <QImage>

namespace bench {

// The scene alone, as an image of the given size.
QImage paintDesktopScene(int width, int height);

// Paints the scene on the display named by $DISPLAY and returns the
// connection that keeps its window (close it to remove the scene).
xcb_connection_t* showDesktopScene(int width, int height);

// Runs until killed: changes a 240 × 40 area of the screen every 5 ms.
[[noreturn]] void animateForever(int width, int height);

}  // namespace bench
