#pragma once
// The newest picture of a stream, handed from the thread that receives the
// compositor's buffers to the sample queue. The receiver writes into one
// picture kept for the whole stream — only the areas the compositor says
// changed, when it says so — and the sample queue copies it out when it is
// newer than the last one taken. A still screen costs one check per frame.
//
// Pictures come in the compositor's 32-bit layout and are kept as BGRA (byte
// order B, G, R, A; the alpha byte is unused).

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace tolmira::os::wayland {

// Byte order of one 32-bit pixel in memory.
enum class PixelLayout { bgrx, bgra, rgbx, rgba, xrgb, argb, xbgr, abgr };

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Pixels of the compositor's buffer, valid during the call that receives them.
struct SourcePicture {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  PixelLayout layout = PixelLayout::bgrx;
};

// Turns `area` of `source` into BGRA at the same place in `target` (rows of
// `targetStride` bytes). The area must lie inside both.
void convertToBgra(const SourcePicture& source, const PixelRect& area, std::uint8_t* target, int targetStride);

class PictureMailbox {
 public:
  // Called on the receiver's thread, outside the lock, when a picture
  // arrives and the last one was already taken: the sample queue can take
  // it at once instead of at its next tick. Set before the receiver starts.
  void onFresh(std::function<void()> callback) { onFresh_ = std::move(callback); }

  // Receiver side. `damage` lists the changed areas; empty means all of it.
  // Areas are clipped to the picture; a new size converts everything.
  void put(const SourcePicture& source, std::span<const PixelRect> damage);

  // Sample-queue side: copies the picture into `pixels` (rows of width * 4
  // bytes) when it changed since the last take; false when it did not.
  // Given the vector the last take filled, untouched since, only the rows
  // that changed are copied: a small change costs a small copy, and a
  // change of everything none (the two swap their buffers).
  bool takeNewest(std::vector<std::uint8_t>& pixels, int& width, int& height);

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> picture_;
  int width_ = 0;
  int height_ = 0;
  bool fresh_ = false;
  bool stale_ = false;                        // picture_ holds an older picture than the last taken
  int changedTop_ = 0, changedBottom_ = 0;    // rows changed since the last take
  const std::uint8_t* lastTarget_ = nullptr;  // what the last take filled
  std::function<void()> onFresh_;
};

}  // namespace tolmira::os::wayland
