#include "os/x11/picture_checksum.h"

#include <cstddef>
#include <cstring>

namespace tolmira::os::x11 {
namespace {

constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;  // odd: each step is one-to-one

std::uint64_t step(std::uint64_t lane, std::uint64_t word) { return (lane ^ word) * kPrime; }

}  // namespace

std::uint64_t pictureChecksum(const Picture& picture) {
  // Four independent lanes keep the multiplier busy: about a millisecond for
  // 1920 × 1200.
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  const std::size_t rowBytes = std::size_t(picture.width) * 4;
  for (int row = 0; row < picture.height; ++row) {
    const std::uint8_t* line = picture.data + std::size_t(row) * std::size_t(picture.stride);
    std::size_t i = 0;
    for (; i + 32 <= rowBytes; i += 32) {
      std::uint64_t words[4];
      std::memcpy(words, line + i, sizeof words);
      for (int lane = 0; lane < 4; ++lane) lanes[lane] = step(lanes[lane], words[lane]);
    }
    for (; i < rowBytes; i += 4) {  // rows are whole pixels
      std::uint32_t pixel;
      std::memcpy(&pixel, line + i, 4);
      lanes[0] = step(lanes[0], pixel);
    }
  }
  std::uint64_t sum = 0;
  for (std::uint64_t lane : lanes) sum = step(sum, lane);
  return sum;
}

}  // namespace tolmira::os::x11
