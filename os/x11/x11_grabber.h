#pragma once
// Reads rectangles of the root window into a reused buffer: through a MIT-SHM
// segment when the server offers it (no copy through the socket), else with
// plain GetImage. Optionally draws the pointer on top (XFixes).

#include <xcb/shm.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "os/x11/x11_connection.h"

namespace tolmira::os::x11 {

class Grabber {
 public:
  explicit Grabber(const Connection& connection);
  ~Grabber();
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  // The root window's pixels must be 32-bit BGRX for pictures to be read.
  bool formatSupported() const { return formatSupported_; }

  // The rectangle's pixels, BGRA, rows of width × 4 bytes; nothing when the
  // server refused (the rectangle left the screen, the display went away).
  // Valid until the next grab.
  std::optional<Picture> grab(int x, int y, int width, int height);

 private:
  bool ensureSegment(std::size_t bytes);
  void releaseSegment();

  const Connection& connection_;
  bool formatSupported_ = false;
  bool useShm_ = false;
  xcb_shm_seg_t segment_ = 0;
  int shmId_ = -1;
  std::uint8_t* shmData_ = nullptr;
  std::size_t shmBytes_ = 0;
  Reply<xcb_get_image_reply_t> plainImage_;
};

// The pointer as XFixes reports it: position of its hot spot on the screen
// and its premultiplied ARGB image.
class CursorReader {
 public:
  explicit CursorReader(const Connection& connection);
  bool available() const { return available_; }
  // Reads the pointer now; false when it cannot.
  bool read();
  int x() const { return x_; }
  int y() const { return y_; }
  std::uint32_t serial() const { return serial_; }
  // Draws the pointer onto `picture` whose top-left corner sits at (originX, originY) on the screen.
  void drawOnto(std::uint8_t* pixels, int width, int height, int stride, int originX, int originY) const;

 private:
  const Connection& connection_;
  bool available_ = false;
  int x_ = 0, y_ = 0, hotX_ = 0, hotY_ = 0, width_ = 0, height_ = 0;
  std::uint32_t serial_ = 0;
  std::vector<std::uint32_t> image_;
};

}  // namespace tolmira::os::x11
