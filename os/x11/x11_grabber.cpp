#include "os/x11/x11_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

namespace tolmira::os::x11 {
namespace {

// The root visual is 24- or 32-bit TrueColor with 8-bit red, green and blue
// in that order, stored as 32 bits a pixel, least significant byte first.
bool rootIsBgrx(const Connection& connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection.get());
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  const xcb_screen_t* screen = connection.screen();
  bool thirtyTwoBits = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == screen->root_depth) thirtyTwoBits = it.data->bits_per_pixel == 32;
  }
  if (!thirtyTwoBits) return false;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
      if (visual.data->visual_id != screen->root_visual) continue;
      return visual.data->red_mask == 0xFF0000 && visual.data->green_mask == 0xFF00 && visual.data->blue_mask == 0xFF;
    }
  }
  return false;
}

// A cursor that is not properly premultiplied must not wrap around.
std::uint8_t blend(std::uint32_t cursor, std::uint32_t screen, std::uint32_t keep) {
  return std::uint8_t(std::min<std::uint32_t>(255, cursor + (screen * keep + 127) / 255));
}

}  // namespace

Grabber::Grabber(const Connection& connection) : connection_(connection) {
  formatSupported_ = rootIsBgrx(connection);
  if (connection.extension(&xcb_shm_id)) {
    auto cookie = xcb_shm_query_version(connection.get());
    Reply<xcb_shm_query_version_reply_t> reply(xcb_shm_query_version_reply(connection.get(), cookie, nullptr));
    useShm_ = reply != nullptr;
  }
}

Grabber::~Grabber() { releaseSegment(); }

bool Grabber::ensureSegment(std::size_t bytes) {
  if (shmData_ && shmBytes_ >= bytes) return true;
  releaseSegment();
  shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shmId_ < 0) return false;
  void* address = shmat(shmId_, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(shmId_, IPC_RMID, nullptr);
    shmId_ = -1;
    return false;
  }
  shmData_ = static_cast<std::uint8_t*>(address);
  shmBytes_ = bytes;
  segment_ = xcb_generate_id(connection_.get());
  xcb_generic_error_t* error =
      xcb_request_check(connection_.get(), xcb_shm_attach_checked(connection_.get(), segment_, shmId_, 0));
  // Marked for removal now: the segment goes away with its last user, even
  // if this process dies.
  shmctl(shmId_, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(shmData_);
    shmData_ = nullptr;
    shmBytes_ = 0;
    segment_ = 0;
    return false;
  }
  return true;
}

void Grabber::releaseSegment() {
  if (!shmData_) return;
  if (segment_ && !connection_.broken()) xcb_shm_detach(connection_.get(), segment_);
  shmdt(shmData_);
  shmData_ = nullptr;
  shmBytes_ = 0;
  segment_ = 0;
}

std::optional<Picture> Grabber::grab(int x, int y, int width, int height) {
  if (!formatSupported_ || width <= 0 || height <= 0 || connection_.broken()) return std::nullopt;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  if (useShm_ && ensureSegment(bytes)) {
    auto cookie =
        xcb_shm_get_image(connection_.get(), connection_.root(), std::int16_t(x), std::int16_t(y), std::uint16_t(width),
                          std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(connection_.get(), cookie, nullptr));
    if (!reply) return std::nullopt;
    return Picture{shmData_, width, height, width * 4};
  }
  auto cookie = xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), std::int16_t(x),
                              std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u);
  plainImage_.reset(xcb_get_image_reply(connection_.get(), cookie, nullptr));
  if (!plainImage_ || std::size_t(xcb_get_image_data_length(plainImage_.get())) < bytes) return std::nullopt;
  return Picture{xcb_get_image_data(plainImage_.get()), width, height, width * 4};
}

CursorReader::CursorReader(const Connection& connection) : connection_(connection) {
  if (!connection.extension(&xcb_xfixes_id)) return;
  auto cookie = xcb_xfixes_query_version(connection.get(), 4, 0);
  Reply<xcb_xfixes_query_version_reply_t> reply(xcb_xfixes_query_version_reply(connection.get(), cookie, nullptr));
  available_ = reply && reply->major_version >= 1;
}

bool CursorReader::read() {
  if (!available_) return false;
  auto cookie = xcb_xfixes_get_cursor_image(connection_.get());
  Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
      xcb_xfixes_get_cursor_image_reply(connection_.get(), cookie, nullptr));
  if (!reply) return false;
  x_ = reply->x;
  y_ = reply->y;
  hotX_ = reply->xhot;
  hotY_ = reply->yhot;
  if (reply->cursor_serial != serial_ || image_.empty()) {
    width_ = reply->width;
    height_ = reply->height;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    image_.assign(pixels, pixels + std::max(0, count));
    if (image_.size() < std::size_t(width_) * std::size_t(height_)) width_ = height_ = 0;
    serial_ = reply->cursor_serial;
  }
  return true;
}

void CursorReader::drawOnto(std::uint8_t* pixels, int width, int height, int stride, int originX, int originY) const {
  const int left = x_ - hotX_ - originX;
  const int top = y_ - hotY_ - originY;
  for (int row = std::max(0, -top); row < height_ && top + row < height; ++row) {
    std::uint8_t* line = pixels + std::size_t(top + row) * std::size_t(stride);
    for (int column = std::max(0, -left); column < width_ && left + column < width; ++column) {
      const std::uint32_t argb = image_[std::size_t(row) * std::size_t(width_) + std::size_t(column)];
      const std::uint32_t alpha = argb >> 24;
      if (alpha == 0) continue;
      std::uint8_t* out = line + std::size_t(left + column) * 4;
      // Premultiplied: result = cursor + screen × (1 − alpha).
      const std::uint32_t keep = 255 - alpha;
      out[0] = blend(argb & 0xFF, out[0], keep);
      out[1] = blend((argb >> 8) & 0xFF, out[1], keep);
      out[2] = blend((argb >> 16) & 0xFF, out[2], keep);
    }
  }
}

}  // namespace tolmira::os::x11
