#include "app/services/relay_client/dispatch/handling_queue.h"

#include <utility>

#include "engine/async/detach.h"

namespace tolmira {

namespace {

std::size_t sizeOf(const ReceivedFrame& frame) {
  return (frame.binary ? frame.bytes.size() : frame.text.size()) + HandlingQueue::kFrameOverheadBytes;
}

}  // namespace

std::shared_ptr<HandlingQueue> HandlingQueue::create(engine::Scheduler& scheduler, Handler handler, Overflow overflow) {
  return std::shared_ptr<HandlingQueue>(new HandlingQueue(scheduler, std::move(handler), std::move(overflow)));
}

HandlingQueue::HandlingQueue(engine::Scheduler& scheduler, Handler handler, Overflow overflow)
    : scheduler_(scheduler), handler_(std::move(handler)), overflow_(std::move(overflow)) {}

void HandlingQueue::push(ReceivedFrame frame) {
  if (closed_) return;
  const std::size_t bytes = sizeOf(frame);
  if (waitingBytes_ + bytes > kMaxWaitingBytes) {
    close();
    if (overflow_)
      overflow_("received messages waiting to be handled exceed " + std::to_string(kMaxWaitingBytes) + " bytes");
    return;
  }
  waitingBytes_ += bytes;
  frames_.push_back(std::move(frame));
  if (draining_) return;
  draining_ = true;
  scheduleDrain();
}

void HandlingQueue::scheduleDrain() {
  scheduler_.post([weak = weak_from_this()] {
    if (auto queue = weak.lock(); queue && !queue->closed_) engine::detach(drain(queue), "relay message handling");
  });
}

void HandlingQueue::close() {
  closed_ = true;
  frames_.clear();
  waitingBytes_ = 0;
}

engine::Task<void> HandlingQueue::drain(std::shared_ptr<HandlingQueue> queue) {
  for (std::size_t handled = 0; !queue->closed_ && !queue->frames_.empty(); ++handled) {
    if (handled == kFramesPerTurn) {
      queue->scheduleDrain();  // still draining: later frames only queue up meanwhile
      co_return;
    }
    ReceivedFrame frame = std::move(queue->frames_.front());
    queue->frames_.pop_front();
    queue->waitingBytes_ -= sizeOf(frame);
    auto handling = queue->handler_(std::move(frame));
    co_await std::move(handling);
  }
  queue->draining_ = false;
}

}  // namespace tolmira
