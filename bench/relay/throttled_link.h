#pragma once
// A relay socket whose uplink drains at a fixed rate on the real clock: what
// the client hands it waits in memory, as in a real socket's buffers, until
// the link has carried it away. A ping is answered once everything queued
// before it has left, as on a real connection. The gateway's side is played
// by the benchmark through `deliver`.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/services/relay_client/connection/relay_socket.h"
#include "engine/scheduler.h"

namespace tolmira::bench {

class ThrottledLink final : public RelaySocket {
 public:
  using Clock = std::chrono::steady_clock;

  // `hidesQueue`: bytesToWrite() always says 0, as QWebSocket's own count did
  // while the TLS records piled up, for a side-by-side of the old behaviour.
  ThrottledLink(engine::Scheduler& scheduler, double bytesPerSecond, bool hidesQueue = false);

  engine::Subscription listen(Listener listener) override;
  bool isOpen() const override { return open_; }
  void sendText(std::string_view text) override;
  void sendBinary(std::span<const std::uint8_t> bytes) override;
  void ping() override;
  std::int64_t bytesToWrite() const override;
  engine::Task<void> close(int code) override;

  // A text frame from the gateway.
  void deliver(const std::string& text);

  // When the last byte handed over so far leaves the link.
  Clock::time_point lastByteLeaves() const;
  std::int64_t bytesCarried() const;
  std::int64_t queuedHighWater() const { return queuedHighWater_; }
  int pongs() const { return pongs_; }

  std::vector<std::string> sentTexts;  // control messages, as the gateway would read them

 private:
  struct Queued {
    std::vector<std::uint8_t> bytes;  // held, as a real socket holds what it has not sent
    Clock::time_point leaves;
  };
  void enqueue(std::vector<std::uint8_t> bytes);
  void release() const;

  engine::Scheduler& scheduler_;
  double bytesPerSecond_;
  bool hidesQueue_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  mutable std::deque<Queued> queue_;
  mutable std::int64_t queuedBytes_ = 0;
  std::int64_t handedOver_ = 0;
  std::int64_t queuedHighWater_ = 0;
  Clock::time_point linkFreeAt_ = Clock::now();
  std::vector<engine::TimerPtr> pongTimers_;
  int pongs_ = 0;
  bool open_ = true;
};

// Hands out one ThrottledLink.
class ThrottledConnector final : public RelaySocketConnector {
 public:
  explicit ThrottledConnector(std::shared_ptr<ThrottledLink> link) : link_(std::move(link)) {}
  engine::Task<std::shared_ptr<RelaySocket>> open(std::string, std::string) override {
    co_return std::shared_ptr<RelaySocket>(link_);
  }

 private:
  std::shared_ptr<ThrottledLink> link_;
};

}  // namespace tolmira::bench
