#pragma once
// Received frames of one connection, handled strictly one at a time in
// arrival order: each frame's handling, including the file writes it waits
// for, finishes before the next one starts.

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

  static std::shared_ptr<HandlingQueue> create(engine::Scheduler& scheduler, Handler handler);
  HandlingQueue(const HandlingQueue&) = delete;
  HandlingQueue& operator=(const HandlingQueue&) = delete;

  // Queues a frame. Handling starts after the current step, never inside the
  // socket's callback that delivered it.
  void push(ReceivedFrame frame);
  // Drops the frames still waiting and accepts no more; a frame being handled
  // finishes on its own.
  void close();

 private:
  HandlingQueue(engine::Scheduler& scheduler, Handler handler);
  static engine::Task<void> drain(std::shared_ptr<HandlingQueue> queue);

  engine::Scheduler& scheduler_;
  Handler handler_;
  std::deque<ReceivedFrame> frames_;
  bool draining_ = false;
  bool closed_ = false;
};

}  // namespace tolmira
