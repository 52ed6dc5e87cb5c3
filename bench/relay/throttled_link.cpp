#include "throttled_link.h"

#include <algorithm>

namespace tolmira::bench {

ThrottledLink::ThrottledLink(engine::Scheduler& scheduler, double bytesPerSecond, bool hidesQueue)
    : scheduler_(scheduler), bytesPerSecond_(bytesPerSecond), hidesQueue_(hidesQueue) {}

engine::Subscription ThrottledLink::listen(Listener listener) {
  *listener_ = std::move(listener);
  return engine::Subscription([weak = std::weak_ptr<Listener>(listener_)] {
    if (auto held = weak.lock()) *held = {};
  });
}

void ThrottledLink::enqueue(std::vector<std::uint8_t> bytes) {
  release();
  const auto now = Clock::now();
  const auto duration = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes.size()) / bytesPerSecond_));
  linkFreeAt_ = std::max(linkFreeAt_, now) + duration;
  handedOver_ += static_cast<std::int64_t>(bytes.size());
  queuedBytes_ += static_cast<std::int64_t>(bytes.size());
  queuedHighWater_ = std::max(queuedHighWater_, queuedBytes_);
  queue_.push_back(Queued{std::move(bytes), linkFreeAt_});
}

void ThrottledLink::release() const {
  const auto now = Clock::now();
  while (!queue_.empty() && queue_.front().leaves <= now) {
    queuedBytes_ -= static_cast<std::int64_t>(queue_.front().bytes.size());
    queue_.pop_front();
  }
}

void ThrottledLink::sendText(std::string_view text) {
  sentTexts.emplace_back(text);
  enqueue(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void ThrottledLink::sendBinary(std::span<const std::uint8_t> bytes) {
  enqueue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void ThrottledLink::ping() {
  enqueue(std::vector<std::uint8_t>(6, 0));  // the ping frame itself, behind everything queued
  const auto wait = std::chrono::duration_cast<engine::Micros>(linkFreeAt_ - Clock::now());
  pongTimers_.push_back(scheduler_.startTimer(std::max(wait, engine::Micros(0)), [this] {
    ++pongs_;
    if (listener_->onPong) listener_->onPong();
  }));
}

std::int64_t ThrottledLink::bytesToWrite() const {
  release();
  if (hidesQueue_) return 0;
  if (queue_.empty()) return 0;
  // The head is partly on its way: count only what is still to go.
  const double headLeft = std::chrono::duration<double>(queue_.front().leaves - Clock::now()).count() * bytesPerSecond_;
  const auto headBytes = static_cast<std::int64_t>(queue_.front().bytes.size());
  return queuedBytes_ - headBytes + std::clamp<std::int64_t>(static_cast<std::int64_t>(headLeft), 0, headBytes);
}

engine::Task<void> ThrottledLink::close(int code) {
  if (open_) {
    open_ = false;
    if (listener_->onEnd) listener_->onEnd(RelaySocketEnd{code, {}});
  }
  co_return;
}

void ThrottledLink::deliver(const std::string& text) {
  if (listener_->onText) listener_->onText(text);
}

ThrottledLink::Clock::time_point ThrottledLink::lastByteLeaves() const { return linkFreeAt_; }

std::int64_t ThrottledLink::bytesCarried() const {
  release();
  return handedOver_ - queuedBytes_;
}

}  // namespace tolmira::bench
