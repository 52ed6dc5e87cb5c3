#pragma once
// Box-filter scaling of a captured picture, shared by every capture backend.

#include <cstdint>
#include <vector>

#include "os/picture_fit.h"
#include "os/screen_capturer.h"

namespace tolmira::os {

// `source` at `size`: the source itself when the size is its own, else scaled
// into `buffer` (reused between pictures, so a stream pays for it once).
Picture scalePicture(const Picture& source, PictureSize size, std::vector<std::uint8_t>& buffer);

// The size a stream delivers a grab at. With limits (max width × height),
// the grab fitted to them, so a display that grows gets larger pictures
// again. Without: the configured size while the display keeps the size it
// was configured for, and after it changes size, that size taken as the
// limits. In steps of two pixels when the stream asks for even sizes.
PictureSize streamPictureSize(PictureSize grabbed, PictureSize configuredFor, const StreamConfiguration& configuration);

// The grab at that size. Rounding down to even alone leaves out the last
// column or row rather than blurring the whole picture by a pixel's scaling.
Picture fitToStream(const Picture& grabbed, PictureSize configuredFor, const StreamConfiguration& configuration,
                    std::vector<std::uint8_t>& buffer);

}  // namespace tolmira::os
