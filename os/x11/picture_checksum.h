#pragma once
// A fast 64-bit checksum of a picture's pixels, to tell whether a fresh grab
// shows anything new without keeping a copy of the last one. Any change to
// a single 8-byte word changes it; two pictures that differ elsewhere share
// it only by a 2^-64 chance.

#include <cstdint>

#include "os/screen_capturer.h"

namespace tolmira::os::x11 {

std::uint64_t pictureChecksum(const Picture& picture);

}  // namespace tolmira::os::x11
