#pragma once
// The picture settings a capture works with: the stream settings of
// "configureStream" minus the profile, with the defaults a capture starts with.

#include <string>

#include "os/picture_fit.h"

namespace tolmira::host {

enum class Codec { jpeg, h264 };

struct CaptureSettings {
  bool showCursor = true;
  Codec codec = Codec::jpeg;
  int maxWidth = 1920;
  int maxHeight = 1200;
  int fps = 30;
  int bitrateMbps = 7;
  int jpegQuality = 72;  // percent
  int queueDepth = 3;
  bool operator==(const CaptureSettings&) const = default;
};

// The picture of a W × H display under the limits: the largest that keeps
// the aspect ratio, fits the limits and is no larger than the display;
// rounded down to even sizes when `even` is set.
inline os::PictureSize pictureSize(int displayWidth, int displayHeight, int maxWidth, int maxHeight,
                                   bool even = false) {
  const os::PictureSize fitted = os::fitPicture(displayWidth, displayHeight, maxWidth, maxHeight);
  return even ? os::evenPicture(fitted) : fitted;
}

}  // namespace tolmira::host
