#include "os/wayland/picture_mailbox.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolmira::os::wayland {
namespace {

void copyRows(const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, int rowBytes, int rows) {
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + std::ptrdiff_t(row) * toStride, from + std::ptrdiff_t(row) * fromStride, std::size_t(rowBytes));
}

}  // namespace

void convertToBgra(const SourcePicture& source, const PixelRect& area, std::uint8_t* target, int targetStride) {
  if (area.width <= 0 || area.height <= 0) return;
  const std::uint8_t* from = source.data + std::ptrdiff_t(area.y) * source.stride + std::ptrdiff_t(area.x) * 4;
  std::uint8_t* to = target + std::ptrdiff_t(area.y) * targetStride + std::ptrdiff_t(area.x) * 4;
  const int w = area.width, h = area.height, s = source.stride;
  // libyuv names 32-bit layouts by their bytes read as a little-endian word:
  // its ARGB is B, G, R, A in memory, its ABGR is R, G, B, A, its BGRA is
  // A, R, G, B and its RGBA is A, B, G, R.
  switch (source.layout) {
    case PixelLayout::bgrx:
    case PixelLayout::bgra:
      copyRows(from, s, to, targetStride, w * 4, h);
      return;
    case PixelLayout::rgbx:
    case PixelLayout::rgba:
      libyuv::ABGRToARGB(from, s, to, targetStride, w, h);
      return;
    case PixelLayout::xrgb:
    case PixelLayout::argb:
      libyuv::BGRAToARGB(from, s, to, targetStride, w, h);
      return;
    case PixelLayout::xbgr:
    case PixelLayout::abgr:
      libyuv::RGBAToARGB(from, s, to, targetStride, w, h);
      return;
  }
}

void PictureMailbox::put(const SourcePicture& source, std::span<const PixelRect> damage) {
  if (!source.data || source.width <= 0 || source.height <= 0 || source.stride < source.width * 4) return;
  std::unique_lock lock(mutex_);
  const int stride = source.width * 4;
  const bool resized = source.width != width_ || source.height != height_;
  if (resized) {
    picture_.assign(std::size_t(stride) * std::size_t(source.height), 0);
    width_ = source.width;
    height_ = source.height;
  }
  const PixelRect whole{0, 0, source.width, source.height};
  if (!fresh_) changedTop_ = changedBottom_ = 0;
  const auto changedRows = [this](int top, int bottom) {
    if (bottom <= top) return;
    if (changedBottom_ <= changedTop_) {
      changedTop_ = top;
      changedBottom_ = bottom;
    }
    changedTop_ = std::min(changedTop_, top);
    changedBottom_ = std::max(changedBottom_, bottom);
  };
  // After a take swapped buffers this one holds an older picture: it is
  // brought up to date whole, whatever the compositor says changed.
  if (resized || damage.empty() || std::exchange(stale_, false)) {
    convertToBgra(source, whole, picture_.data(), stride);
    changedRows(0, height_);
  } else {
    for (const PixelRect& area : damage) {
      // The compositor's numbers, clipped in 64 bits so no sum overflows.
      const auto clip = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return int(std::clamp(v, low, high));
      };
      const int left = clip(area.x, 0, width_), top = clip(area.y, 0, height_);
      const int right = clip(std::int64_t(area.x) + std::max(0, area.width), left, width_);
      const int bottom = clip(std::int64_t(area.y) + std::max(0, area.height), top, height_);
      convertToBgra(source, {left, top, right - left, bottom - top}, picture_.data(), stride);
      if (right > left) changedRows(top, bottom);
    }
  }
  const bool wasFresh = std::exchange(fresh_, true);
  lock.unlock();
  if (!wasFresh && onFresh_) onFresh_();
}

bool PictureMailbox::takeNewest(std::vector<std::uint8_t>& pixels, int& width, int& height) {
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  fresh_ = false;
  const bool lastTaken = pixels.size() == picture_.size() && pixels.data() == lastTarget_;
  if (lastTaken && changedTop_ == 0 && changedBottom_ == height_) {
    // All of it changed: hand over this buffer instead of copying it, and
    // take the caller's, one picture behind, to be written whole next time.
    pixels.swap(picture_);
    stale_ = true;
  } else if (lastTaken) {
    const std::size_t stride = std::size_t(width_) * 4;
    std::copy(picture_.begin() + std::ptrdiff_t(stride * std::size_t(changedTop_)),
              picture_.begin() + std::ptrdiff_t(stride * std::size_t(changedBottom_)),
              pixels.begin() + std::ptrdiff_t(stride * std::size_t(changedTop_)));
  } else {
    pixels.assign(picture_.begin(), picture_.end());
  }
  lastTarget_ = pixels.data();
  width = width_;
  height = height_;
  return true;
}

}  // namespace tolmira::os::wayland
