#pragma once
// A small X client for tests: draws known rectangles in a window that covers
// the screen, and reads the pointer and keyboard state of the server.

#include <xcb/xcb.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tolmira::testing {

class X11Painter {
 public:
  X11Painter() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot reach the X server");
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen_->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, screen_->width_in_pixels,
                      screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    sync();
  }
  ~X11Painter() { xcb_disconnect(connection_); }
  X11Painter(const X11Painter&) = delete;
  X11Painter& operator=(const X11Painter&) = delete;

  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }

  // rgb is 0xRRGGBB.
  void fill(int x, int y, int w, int h, std::uint32_t rgb) {
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t rect{std::int16_t(x), std::int16_t(y), std::uint16_t(w), std::uint16_t(h)};
    xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &rect);
    sync();
  }

  void warpPointer(int x, int y) {
    xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
    sync();
  }

  // Waits until the server has done everything sent so far.
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  struct Pointer {
    int x, y;
    std::uint16_t buttons;  // the button bits of the modifier mask
  };
  Pointer pointer() {
    auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr);
    if (!reply) throw std::runtime_error("no pointer");
    Pointer p{reply->root_x, reply->root_y,
              std::uint16_t(reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                           XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5))};
    std::free(reply);
    return p;
  }

  // The X key codes held down now, as text ("" when none).
  std::string heldKeys() {
    auto* reply = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
    if (!reply) throw std::runtime_error("no keymap");
    std::string held;
    for (int code = 0; code < 256; ++code) {
      if (reply->keys[code / 8] & (1 << (code % 8))) held += std::to_string(code) + " ";
    }
    std::free(reply);
    return held;
  }

  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_window_t window_;
  xcb_gcontext_t gc_;
};

}  // namespace tolmira::testing
