#pragma once
// BGRA pictures to baseline JPEG images.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os/screen_capturer.h"

namespace tolmira::os {

class JpegEncoder {
 public:
  virtual ~JpegEncoder() = default;
  // `quality` from 0 to 1. Nothing when the picture cannot be encoded.
  // Called on one thread at a time.
  virtual std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, double quality) = 0;
};

std::unique_ptr<JpegEncoder> makeTurboJpegEncoder();

}  // namespace tolmira::os
