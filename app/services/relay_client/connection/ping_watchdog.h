#pragma once
// Keeps an eye on a quiet connection: pings the peer every 20 seconds and
// gives up when a ping goes unanswered for 20 seconds.

#include <functional>

#include "engine/scheduler.h"

namespace tolmira {

class PingWatchdog {
 public:
  static constexpr engine::Micros kPingInterval = std::chrono::seconds(20);
  static constexpr engine::Micros kPongDeadline = std::chrono::seconds(20);

  // Starts at once: the first ping goes out after kPingInterval.
  PingWatchdog(engine::Scheduler& scheduler, std::function<void()> sendPing, std::function<void()> onSilence);
  PingWatchdog(const PingWatchdog&) = delete;
  PingWatchdog& operator=(const PingWatchdog&) = delete;

  // A pong answers the outstanding ping; the next ping follows an interval later.
  void pongReceived();

 private:
  void armPing();
  void ping();

  engine::Scheduler& scheduler_;
  std::function<void()> sendPing_;
  std::function<void()> onSilence_;
  engine::TimerPtr pingTimer_;
  engine::TimerPtr deadline_;
};

}  // namespace tolmira
