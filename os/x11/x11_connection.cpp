#include "os/x11/x11_connection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tolmira::os::x11 {

std::unique_ptr<Connection> Connection::open() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(connection, it.data));
}

Connection::~Connection() { xcb_disconnect(connection_); }

const xcb_query_extension_reply_t* Connection::extension(xcb_extension_t* id) const {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, id);
  return data && data->present ? data : nullptr;
}

bool Connection::hasExtension(const char* name) const {
  auto cookie = xcb_query_extension(connection_, static_cast<std::uint16_t>(std::strlen(name)), name);
  Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(connection_, cookie, nullptr));
  return reply && reply->present;
}

std::vector<DisplayInfo> monitors(const Connection& connection) {
  if (connection.extension(&xcb_randr_id)) {
    auto version = xcb_randr_query_version(connection.get(), 1, 5);
    Reply<xcb_randr_query_version_reply_t> v(xcb_randr_query_version_reply(connection.get(), version, nullptr));
    if (v && (v->major_version > 1 || v->minor_version >= 5)) {
      auto cookie = xcb_randr_get_monitors(connection.get(), connection.root(), 1);
      Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(connection.get(), cookie, nullptr));
      return monitorsFrom(reply.get());
    }
  }
  return {};
}

std::vector<DisplayInfo> monitorsFrom(const xcb_randr_get_monitors_reply_t* reply) {
  std::vector<DisplayInfo> found;
  if (!reply) return found;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& m = *it.data;
    if (m.width == 0 || m.height == 0 || m.name == kDesktopID) continue;
    found.push_back(
        {m.name, m.width, m.height, ScreenRect{double(m.x), double(m.y), double(m.width), double(m.height)}, false});
  }
  return found;
}

std::optional<DisplayInfo> desktop(const Connection& connection, const std::vector<DisplayInfo>& monitors) {
  // The screen's size now: the connection's setup still tells the size it
  // had when it was opened.
  xcb_connection_t* c = connection.get();
  Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection.root()), nullptr));
  if (!root) return std::nullopt;
  return desktopWithin(root->width, root->height, monitors);
}

DisplayInfo desktopWithin(double screenWidth, double screenHeight, const std::vector<DisplayInfo>& monitors) {
  // Pictures and pointer positions stay on the screen, so the box does too.
  double left = screenWidth, top = screenHeight, right = 0, bottom = 0;
  for (const DisplayInfo& m : monitors) {
    left = std::min(left, std::max(0.0, m.bounds.x));
    top = std::min(top, std::max(0.0, m.bounds.y));
    right = std::max(right, std::min(screenWidth, m.bounds.x + m.bounds.width));
    bottom = std::max(bottom, std::min(screenHeight, m.bounds.y + m.bounds.height));
  }
  if (right <= left || bottom <= top) left = top = 0, right = screenWidth, bottom = screenHeight;
  const ScreenRect box{left, top, right - left, bottom - top};
  return DisplayInfo{kDesktopID, int(box.width), int(box.height), box, true};
}

std::vector<DisplayInfo> displaysFrom(const xcb_randr_get_monitors_reply_t* reply, const xcb_screen_t& screen) {
  std::vector<DisplayInfo> found = monitorsFrom(reply);
  found.insert(found.begin(), desktopWithin(screen.width_in_pixels, screen.height_in_pixels, found));
  return found;
}

std::optional<DisplayInfo> findDisplay(const Connection& connection, std::uint32_t id) {
  std::vector<DisplayInfo> found = monitors(connection);
  if (id == kDesktopID) return desktop(connection, found);
  for (const DisplayInfo& monitor : found) {
    if (monitor.id == id) return monitor;
  }
  return std::nullopt;
}

Error connectionLost() { return {kX11CaptureErrorDomain, 1, "The connection to the display was lost."}; }
Error displayUnavailable() { return {kX11CaptureErrorDomain, 2, "The display could not be opened."}; }
Error displayGone() { return {kX11CaptureErrorDomain, 3, "The shared monitor is no longer connected."}; }
Error unsupportedPixelFormat() { return {kX11CaptureErrorDomain, 4, "The display's pixel format cannot be captured."}; }

}  // namespace tolmira::os::x11
