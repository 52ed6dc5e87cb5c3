#pragma once
// The moving content of the Wayland benchmark, the same on both desktops:
// the desktop-like scene of bench/host with, on top,
//   animate  a 240 × 40 clock moving over the scene, changed every 5 ms;
//   still    nothing moving;
//   flip     a 200 × 200 block at the screen's centre turning black or
//            white every 250 ms, printing "flip <CLOCK_MONOTONIC ns> <0|1>"
//            once the change has left the program (after the X server
//            answered, after the Wayland commit).
// Each runs until killed. The Wayland one prints "ready" once its window
// is shown full screen.

#include <string>

namespace bench {

constexpr int kFlipBlock = 200;
constexpr int kFlipPeriodMillis = 250;

[[noreturn]] void runWaylandScene(int argc, char** argv, const std::string& mode);
[[noreturn]] void runX11Flip(int width, int height);

}  // namespace bench
