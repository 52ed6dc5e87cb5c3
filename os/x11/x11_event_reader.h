#pragma once
// Reads one connection's events on a thread of its own, so that a change on
// the screen is noticed when the server reports it instead of at the next
// frame tick. What it reads is gathered into one batch; `onNews` runs (on the
// reader thread) when a batch starts, and `take` hands the batch over. The
// reader ends when the connection breaks, or when `stop` shuts the
// connection's socket down — after which the connection is only fit to close.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "os/x11/x11_connection.h"

namespace tolmira::os::x11 {

struct EventBatch {
  std::vector<xcb_rectangle_t> damaged;  // areas XDamage reported
  bool layout = false;                   // RandR says the screen or a monitor changed
  bool ended = false;                    // the connection broke or the reader stopped
};

class EventReader {
 public:
  struct EventCodes {
    std::uint8_t damageNotify = 0;  // 0: no XDamage
    std::uint8_t randrFirst = 0;    // 0: no RandR
  };

  EventReader(const Connection& connection, EventCodes codes, std::function<void()> onNews);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Everything read since the last take.
  EventBatch take();
  // Ends the reader and waits for its thread. Not from `onNews`.
  void stop();

 private:
  void run();
  // Adds `event` to the batch; true when the batch was empty before.
  bool add(const xcb_generic_event_t& event);

  const Connection& connection_;
  const EventCodes codes_;
  const std::function<void()> onNews_;
  std::mutex mutex_;
  EventBatch batch_;
  bool batchOpen_ = false;
  std::thread thread_;
};

}  // namespace tolmira::os::x11
