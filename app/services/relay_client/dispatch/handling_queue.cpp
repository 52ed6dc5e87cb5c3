#include "app/services/relay_client/dispatch/handling_queue.h"

#include <utility>

#include "engine/async/detach.h"

namespace tolmira {

std::shared_ptr<HandlingQueue> HandlingQueue::create(engine::Scheduler& scheduler, Handler handler) {
  return std::shared_ptr<HandlingQueue>(new HandlingQueue(scheduler, std::move(handler)));
}

HandlingQueue::HandlingQueue(engine::Scheduler& scheduler, Handler handler)
    : scheduler_(scheduler), handler_(std::move(handler)) {}

void HandlingQueue::push(ReceivedFrame frame) {
  if (closed_) return;
  frames_.push_back(std::move(frame));
  if (draining_) return;
  draining_ = true;
  scheduler_.post([weak = weak_from_this()] {
    if (auto queue = weak.lock(); queue && !queue->closed_) engine::detach(drain(queue), "relay message handling");
  });
}

void HandlingQueue::close() {
  closed_ = true;
  frames_.clear();
}

engine::Task<void> HandlingQueue::drain(std::shared_ptr<HandlingQueue> queue) {
  while (!queue->closed_ && !queue->frames_.empty()) {
    ReceivedFrame frame = std::move(queue->frames_.front());
    queue->frames_.pop_front();
    auto handling = queue->handler_(std::move(frame));
    co_await std::move(handling);
  }
  queue->draining_ = false;
}

}  // namespace tolmira
