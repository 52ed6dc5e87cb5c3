#pragma once
// One connection to the X server named by $DISPLAY, with its default screen.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/error.h"
#include "os/screen_capturer.h"

namespace tolmira::os::x11 {

class Connection {
 public:
  // Nothing when the display cannot be reached.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  // True once the server has gone away or the connection broke.
  bool broken() const { return xcb_connection_has_error(connection_) != 0; }
  // The extension's data when the server offers it.
  const xcb_query_extension_reply_t* extension(xcb_extension_t* id) const;
  bool hasExtension(const char* name) const;

 private:
  Connection(xcb_connection_t* connection, xcb_screen_t* screen) : connection_(connection), screen_(screen) {}
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

// Frees an xcb reply when it goes out of scope.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The RandR monitors of the screen, none marked primary; empty when RandR
// cannot tell. Each monitor's id is its name atom, which stays the same when
// the monitor moves or changes size.
std::vector<DisplayInfo> monitors(const Connection& connection);
// The same list from a GetMonitors answer (null: RandR named none).
std::vector<DisplayInfo> monitorsFrom(const xcb_randr_get_monitors_reply_t* reply);

// The id of the whole desktop. No monitor has it: atoms are never 0.
inline constexpr std::uint32_t kDesktopID = 0;

// The whole desktop, marked primary: the bounding box of `monitors` within
// the screen, or the whole screen when there are none. Nothing when the
// screen's size cannot be read.
std::optional<DisplayInfo> desktop(const Connection& connection, const std::vector<DisplayInfo>& monitors);
// The same box within a screen of that size.
DisplayInfo desktopWithin(double screenWidth, double screenHeight, const std::vector<DisplayInfo>& monitors);

// Everything the pointer can be aimed at, from a GetMonitors answer (null:
// RandR named none): the whole desktop first, then each monitor.
std::vector<DisplayInfo> displaysFrom(const xcb_randr_get_monitors_reply_t* reply, const xcb_screen_t& screen);

// The desktop or the monitor with that id as it is now; nothing when gone.
std::optional<DisplayInfo> findDisplay(const Connection& connection, std::uint32_t id);

// The capturer's errors.
Error connectionLost();
Error displayUnavailable();
Error displayGone();
Error unsupportedPixelFormat();

}  // namespace tolmira::os::x11
