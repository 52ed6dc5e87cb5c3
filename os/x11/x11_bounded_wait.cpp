#include "os/x11/x11_bounded_wait.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace tolmira::os::x11 {
namespace {

// False once the deadline has passed; otherwise waits until the connection
// has something to read or the deadline comes.
bool waitReadable(xcb_connection_t* connection, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
  ::poll(&readable, 1, int(left));
  return true;
}

}  // namespace

Awaited awaitReply(xcb_connection_t* connection, unsigned int sequence, Clock::time_point deadline) {
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Also reads what has arrived, without blocking.
    if (xcb_poll_for_reply(connection, sequence, &reply, &error)) {
      std::free(error);
      return {true, Reply<void>(reply)};
    }
    if (xcb_connection_has_error(connection)) return {true, nullptr};
    if (!waitReadable(connection, deadline)) return {false, nullptr};
  }
}

Reply<xcb_generic_event_t> awaitEvent(xcb_connection_t* connection, Clock::time_point deadline) {
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return Reply<xcb_generic_event_t>(event);
    if (xcb_connection_has_error(connection)) return nullptr;
    if (!waitReadable(connection, deadline)) return nullptr;
  }
}

}  // namespace tolmira::os::x11
