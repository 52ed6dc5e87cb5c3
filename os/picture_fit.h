#pragma once
// The size of a picture of a W × H display that fits inside max W × max H:
// same aspect ratio, never larger than the display, at least 1 × 1.

#include <algorithm>

namespace tolmira::os {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

inline PictureSize fitPicture(int width, int height, int maxWidth, int maxHeight) {
  if (width <= 0 || height <= 0) return {1, 1};
  const double scale = std::min({double(maxWidth) / width, double(maxHeight) / height, 1.0});
  return {std::max(1, static_cast<int>(scale * width)), std::max(1, static_cast<int>(scale * height))};
}

// H.264 codes 4:2:0 pictures in steps of two pixels, and a frame header must
// give the size that decodes: a fitted size rounded down to even (so the
// aspect ratio stays within a pixel), at least 2 × 2.
inline PictureSize evenPicture(PictureSize size) {
  return {std::max(2, size.width & ~1), std::max(2, size.height & ~1)};
}

}  // namespace tolmira::os
