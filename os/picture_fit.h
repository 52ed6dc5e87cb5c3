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

}  // namespace tolmira::os
