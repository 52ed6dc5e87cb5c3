#pragma once
// Waits on the X server that end at a deadline: a stalled server (stopped,
// swapped out, hung) must not stop the program.

#include <xcb/xcb.h>

#include <chrono>

#include "os/x11/x11_connection.h"

namespace tolmira::os::x11 {

using Clock = std::chrono::steady_clock;

// The reply to one request. `answered` is also true when the server sent an
// error or the connection broke: then there is no reply and nothing more to
// wait for.
struct Awaited {
  bool answered = false;
  Reply<void> reply;
};

// Flush the request first.
Awaited awaitReply(xcb_connection_t* connection, unsigned int sequence, Clock::time_point deadline);

// The next event of the connection, or null at the deadline or on a broken
// connection.
Reply<xcb_generic_event_t> awaitEvent(xcb_connection_t* connection, Clock::time_point deadline);

}  // namespace tolmira::os::x11
