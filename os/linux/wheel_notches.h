#pragma once
// Scroll amounts in pixels turned into whole wheel notches, as desktops
// scroll by notch: pixel amounts add up until they make whole notches, and a
// change of direction starts again from zero.

#include <cstdint>

namespace tolmira::os {

inline constexpr int kPixelsPerWheelNotch = 50;

class WheelNotches {
 public:
  int notches(std::int32_t pixels) {
    if ((pixels > 0 && rest_ < 0) || (pixels < 0 && rest_ > 0)) rest_ = 0;
    rest_ += pixels;
    const int whole = int(rest_ / kPixelsPerWheelNotch);
    rest_ -= std::int64_t(whole) * kPixelsPerWheelNotch;
    return whole;
  }

 private:
  std::int64_t rest_ = 0;
};

}  // namespace tolmira::os
