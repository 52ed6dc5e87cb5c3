#pragma once
// Received frames of one connection, handled strictly one at a time in
// arrival order: each frame's handling, including the file writes it waits
// for, finishes before the next one starts. The socket goes on reading
// meanwhile, so what waits is bounded: past kMaxWaitingBytes the peer is
// sending faster than it could ever be handled, which ends the connection.
// Frames are handled a few at a time, each turn behind the work the previous
// one posted, so a flood waits here, where it is counted, and never in the
// event loop's own queue, where nothing bounds it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/task.h"
#include "engine/scheduler.h"

namespace tolmira {

struct ReceivedFrame {
  bool binary = false;
  std::string text;
  std::vector<std::uint8_t> bytes;
};

class HandlingQueue : public std::enable_shared_from_this<HandlingQueue> {
 public:
  using Handler = std::function<engine::Task<void>(ReceivedFrame frame)>;
  // Told once, with a diagnostic, when the frames waiting would pass the bound.
  using Overflow = std::function<void(std::string diagnostic)>;

  // Four of the largest messages the gateway may send: far more than a file
  // being finished lets pile up on any link, far less than memory allows.
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{64} << 20;
  // What a waiting frame holds beyond its payload (its slot, its buffer's
  // header), counted so that a flood of tiny frames meets the same bound.
  static constexpr std::size_t kFrameOverheadBytes = 256;
  // Frames handled before the event loop gets its turn.
  static constexpr std::size_t kFramesPerTurn = 32;

  static std::shared_ptr<HandlingQueue> create(engine::Scheduler& scheduler, Handler handler, Overflow overflow = {});
  HandlingQueue(const HandlingQueue&) = delete;
  HandlingQueue& operator=(const HandlingQueue&) = delete;

  // Queues a frame. Handling starts after the current step, never inside the
  // socket's callback that delivered it. A frame that would take the waiting
  // frames past the bound closes the queue and reports the overflow instead.
  void push(ReceivedFrame frame);
  // Drops the frames still waiting and accepts no more; a frame being handled
  // finishes on its own.
  void close();

 private:
  HandlingQueue(engine::Scheduler& scheduler, Handler handler, Overflow overflow);
  void scheduleDrain();
  static engine::Task<void> drain(std::shared_ptr<HandlingQueue> queue);

  engine::Scheduler& scheduler_;
  Handler handler_;
  Overflow overflow_;
  std::deque<ReceivedFrame> frames_;
  std::size_t waitingBytes_ = 0;
  bool draining_ = false;
  bool closed_ = false;
};

}  // namespace tolmira
