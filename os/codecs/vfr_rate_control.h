#pragma once
// Rate control by real capture times. A screen stream sends pictures only
// when something changes, so a fixed number of bits per picture would waste
// a still screen's budget: here each picture may spend the bit rate times
// the time since the previous one (between one frame interval and one
// second), and the quantiser follows how the last pictures kept to that.
// The encoder gets a fixed quantiser per picture, so nothing waits for the
// next picture to learn this one's duration.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolmira::os {

class VfrRateControl {
 public:
  static constexpr int kMinQp = 12;
  static constexpr int kMaxQp = 48;
  static constexpr int kStartQp = 26;

  VfrRateControl(std::int64_t bitsPerSecond, int fps)
      : bitsPerSecond_(double(bitsPerSecond)), frameInterval_(1.0 / std::max(1, fps)) {}

  // The quantiser for a picture captured at `micros`.
  int quantiserFor(std::int64_t micros) {
    const double seconds =
        havePrevious_ ? double(micros - previousMicros_) / 1e6 : 4 * frameInterval_;  // a sharp first picture
    budget_ = bitsPerSecond_ * std::clamp(seconds, frameInterval_, 1.0);
    previousMicros_ = micros;
    havePrevious_ = true;
    return int(std::lround(qp_));
  }

  // What the picture cost; moves the quantiser towards the budget: six
  // steps of quantiser halve the bits, half of the way at a time.
  void pictureCost(std::int64_t bytes) {
    if (bytes <= 0 || budget_ <= 0) return;
    const double ratio = double(bytes) * 8 / budget_;
    qp_ = std::clamp(qp_ + 0.5 * 6 * std::log2(ratio), double(kMinQp), double(kMaxQp));
  }

 private:
  double bitsPerSecond_;
  double frameInterval_;
  double qp_ = kStartQp;
  double budget_ = 0;
  std::int64_t previousMicros_ = 0;
  bool havePrevious_ = false;
};

}  // namespace tolmira::os
