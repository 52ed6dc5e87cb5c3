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

}  // namespace tolmira::os
