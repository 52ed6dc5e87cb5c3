#pragma once
// The pointer positions echoed to the technician. Only the newest matters,
// so when the socket is backed up, one position waits, replaced by each newer
// one, and goes out once there is room: echoes never pile up on the socket.

#include <functional>
#include <optional>

#include "engine/scheduler.h"

namespace tolmira {

class CursorEcho {
 public:
  struct Position {
    bool visible = true;
    double x = 0;
    double y = 0;
  };
  using HasRoom = std::function<bool()>;
  using Send = std::function<void(const Position&)>;

  // How often a waiting position looks for room again.
  static constexpr engine::Micros kRetryInterval = std::chrono::milliseconds(10);

  CursorEcho(engine::Scheduler& scheduler, HasRoom hasRoom, Send send);
  CursorEcho(const CursorEcho&) = delete;
  CursorEcho& operator=(const CursorEcho&) = delete;

  // Sends `position` now, or keeps it as the one waiting for room.
  void offer(const Position& position);
  // Forgets a waiting position (the technician or the connection went away).
  void clear();

 private:
  void flush();

  engine::Scheduler& scheduler_;
  HasRoom hasRoom_;
  Send send_;
  std::optional<Position> waiting_;
  engine::TimerPtr retry_;
};

}  // namespace tolmira
