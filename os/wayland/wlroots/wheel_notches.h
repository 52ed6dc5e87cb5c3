#pragma once
// Scroll amounts in pixels become whole wheel notches, as on X11: pixels add
// up until they make a notch, and a change of direction starts from zero.

#include <cstdint>

namespace tolmira::os::wlroots {

inline constexpr int kPixelsPerNotch = 50;

class WheelNotches {
 public:
  int take(std::int32_t pixels) {
    if ((pixels > 0 && rest_ < 0) || (pixels < 0 && rest_ > 0)) rest_ = 0;
    rest_ += pixels;
    const int whole = int(rest_ / kPixelsPerNotch);
    rest_ -= std::int64_t(whole) * kPixelsPerNotch;
    return whole;
  }

 private:
  std::int64_t rest_ = 0;
};

}  // namespace tolmira::os::wlroots
