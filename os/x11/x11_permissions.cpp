#include <xcb/xtest.h>

#include <mutex>

#include "os/permissions.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace {

// Xwayland answers every X request, but its root window shows nothing of the
// Wayland desktop and its synthetic input reaches only X clients: neither
// capture nor input would do what the customer agreed to.
bool isXwayland(const x11::Connection& connection) { return connection.hasExtension("XWAYLAND"); }

class X11Permissions final : public Permissions {
 public:
  bool screenCaptureAllowed() override {
    std::lock_guard lock(mutex_);
    if (!reachable() || isXwayland(*connection_)) return false;
    // The screen can be read: one pixel of the root window.
    xcb_connection_t* c = connection_->get();
    x11::Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), 0, 0, 1, 1, ~0u), nullptr));
    return pixel != nullptr;
  }

  bool inputAllowed() override {
    std::lock_guard lock(mutex_);
    return reachable() && !isXwayland(*connection_) && connection_->extension(&xcb_test_id) != nullptr;
  }

  // An X desktop has no prompt to show: access follows from reaching it.
  void requestScreenCapture() override {}
  void requestInput() override {}

 private:
  // The server answers now (a round trip), reconnecting after it went away.
  bool reachable() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!connection_ || connection_->broken()) connection_ = x11::Connection::open();
      if (!connection_) return false;
      xcb_connection_t* c = connection_->get();
      x11::Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      if (focus) return true;
      connection_.reset();
    }
    return false;
  }

  std::mutex mutex_;
  std::unique_ptr<x11::Connection> connection_;
};

}  // namespace

std::unique_ptr<Permissions> makeX11Permissions() { return std::make_unique<X11Permissions>(); }

}  // namespace tolmira::os
