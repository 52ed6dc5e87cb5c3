#pragma once
// An in-memory relay socket: the test plays the gateway, the socket records
// what the client sent.

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/protocol/json.h"
#include "app/services/relay_client/connection/relay_socket.h"
#include "engine/async/completer.h"
#include "engine/scheduler.h"

namespace tolmira::testing {

class FakeRelaySocket final : public RelaySocket {
 public:
  explicit FakeRelaySocket(engine::Scheduler& scheduler) : scheduler_(scheduler) {}

  engine::Subscription listen(Listener listener) override {
    *listener_ = std::move(listener);
    return engine::Subscription([weak = std::weak_ptr<Listener>(listener_)] {
      if (auto held = weak.lock()) *held = {};
    });
  }
  bool isOpen() const override { return open_; }
  void sendText(std::string_view text) override {
    sentTexts.emplace_back(text);
    if (holdWrites) queued += static_cast<std::int64_t>(text.size());
  }
  void sendBinary(std::span<const std::uint8_t> bytes) override {
    sentBinaries.emplace_back(bytes.begin(), bytes.end());
    if (holdWrites) queued += static_cast<std::int64_t>(bytes.size());
  }
  void ping() override {
    ++pings;
    if (answerPings)
      scheduler_.post([listener = std::weak_ptr<Listener>(listener_)] {
        if (auto l = listener.lock(); l && l->onPong) l->onPong();
      });
  }
  std::int64_t bytesToWrite() const override { return queued; }
  engine::Task<void> close(int code) override {
    closeCodes.push_back(code);
    if (holdClose) {
      engine::Completer<void> closing(scheduler_);
      pendingClose = closing;
      co_await closing;
    }
    if (open_) endWith(RelaySocketEnd{code, {}});
  }
  // Lets a close held by holdClose finish.
  void finishClose() {
    if (pendingClose) std::exchange(pendingClose, std::nullopt)->complete();
  }

  // ---- the gateway's side ----
  void receiveText(std::string text) {
    if (listener_->onText) listener_->onText(std::move(text));
  }
  void receiveBinary(std::vector<std::uint8_t> bytes) {
    if (listener_->onBinary) listener_->onBinary(std::move(bytes));
  }
  void fail(std::string errorText) {
    if (listener_->onError) listener_->onError(std::move(errorText));
  }
  void pong() {
    if (listener_->onPong) listener_->onPong();
  }
  // A message beyond the cap: the socket refuses it and starts closing.
  void refuseOversized() {
    if (listener_->onOversizedMessage) listener_->onOversizedMessage("incoming message exceeds 16777216 bytes");
  }
  // The socket ends, as a real one does, after the current step.
  void endWith(const RelaySocketEnd& end) {
    open_ = false;
    scheduler_.post([listener = std::weak_ptr<Listener>(listener_), end] {
      if (auto l = listener.lock(); l && l->onEnd) l->onEnd(end);
    });
  }
  // Closed under the client's feet, without it being told yet.
  void dropSilently() { open_ = false; }

  bool listening() const { return static_cast<bool>(listener_->onText); }
  std::vector<protocol::Json> sentMessages() const {
    std::vector<protocol::Json> messages;
    for (const auto& text : sentTexts) messages.push_back(protocol::Json::parse(text));
    return messages;
  }

  std::vector<std::string> sentTexts;
  std::vector<std::vector<std::uint8_t>> sentBinaries;
  std::vector<int> closeCodes;
  int pings = 0;
  bool answerPings = true;  // a live peer answers every ping
  bool holdClose = false;   // a close waits for finishClose(), like a slow peer's
  std::optional<engine::Completer<void>> pendingClose;
  std::int64_t queued = 0;  // not yet written to the network
  bool holdWrites = false;  // what is sent stays queued (a stalled uplink)

 private:
  engine::Scheduler& scheduler_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  bool open_ = true;
};

// Hands out FakeRelaySockets, or fails the handshake when told to.
class FakeConnector final : public RelaySocketConnector {
 public:
  explicit FakeConnector(engine::Scheduler& scheduler) : scheduler_(scheduler) {}

  engine::Task<std::shared_ptr<RelaySocket>> open(std::string url, std::string origin) override {
    urls.push_back(url);
    origins.push_back(origin);
    if (onOpen) onOpen();
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    auto socket = std::make_shared<FakeRelaySocket>(scheduler_);
    sockets.push_back(socket);
    if (holdHandshake) {
      engine::Completer<void> handshake(scheduler_);
      pendingHandshakes.push_back(handshake);
      co_await handshake;
    }
    co_return socket;
  }

  FakeRelaySocket& latest() { return *sockets.back(); }
  void finishHandshakes() {
    for (auto& handshake : std::exchange(pendingHandshakes, {})) handshake.complete();
  }

  std::vector<std::string> urls;
  std::vector<std::string> origins;
  std::vector<std::shared_ptr<FakeRelaySocket>> sockets;
  std::exception_ptr failure;    // raised by the next open
  bool holdHandshake = false;    // opens wait for finishHandshakes()
  std::function<void()> onOpen;  // runs as each open starts
  std::vector<engine::Completer<void>> pendingHandshakes;

 private:
  engine::Scheduler& scheduler_;
};

}  // namespace tolmira::testing
