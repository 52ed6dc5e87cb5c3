// TEMPORARY, to be removed: see temporary_desktop_basics.h.
#include "host/shell/temporary_desktop_basics.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tolmira::host::temporary {
namespace {

// The display is reachable, its screen can be read and XTEST is present.
// One connection serves every question: Xvfb drops a client that connects
// again right after an earlier one disconnected.
class X11Permissions final : public os::Permissions {
 public:
  ~X11Permissions() override {
    if (connection_) xcb_disconnect(connection_);
  }
  bool screenCaptureAllowed() override { return displayAllows(false); }
  bool inputAllowed() override { return displayAllows(true); }
  void requestScreenCapture() override {}
  void requestInput() override {}

 private:
  xcb_connection_t* connection() {
    if (connection_ && !xcb_connection_has_error(connection_)) return connection_;
    if (connection_) xcb_disconnect(connection_);
    connection_ = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(connection_) ? nullptr : connection_;
  }

  bool displayAllows(bool needInput) {
    xcb_connection_t* display = connection();
    if (!display) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(display)).data;
    auto* image = xcb_get_image_reply(
        display, xcb_get_image(display, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), nullptr);
    bool allowed = image != nullptr;
    std::free(image);
    if (allowed && needInput) {
      const char name[] = "XTEST";
      auto* extension =
          xcb_query_extension_reply(display, xcb_query_extension(display, sizeof name - 1, name), nullptr);
      allowed = extension && extension->present;
      std::free(extension);
    }
    return allowed;
  }

  xcb_connection_t* connection_ = nullptr;
};

class LinuxComputerName final : public os::ComputerName {
 public:
  std::optional<std::string> read() const override {
    std::ifstream info("/etc/machine-info");
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("PRETTY_HOSTNAME=", 0) != 0) continue;
      std::string value = line.substr(16);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (!value.empty()) return value;
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string(host);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<os::Permissions> makeX11Permissions() { return std::make_unique<X11Permissions>(); }
std::unique_ptr<os::ComputerName> makeLinuxComputerName() { return std::make_unique<LinuxComputerName>(); }

}  // namespace tolmira::host::temporary
