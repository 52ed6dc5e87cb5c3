#include "app/services/relay_client/connection/ping_watchdog.h"

#include <utility>

namespace tolmira {

PingWatchdog::PingWatchdog(engine::Scheduler& scheduler, std::function<void()> sendPing,
                           std::function<void()> onSilence)
    : scheduler_(scheduler), sendPing_(std::move(sendPing)), onSilence_(std::move(onSilence)) {
  armPing();
}

void PingWatchdog::armPing() {
  pingTimer_ = scheduler_.startTimer(kPingInterval, [this] { ping(); });
}

void PingWatchdog::ping() {
  deadline_ = scheduler_.startTimer(kPongDeadline, [this] {
    // Gives up for good: the connection is ending.
    pingTimer_.reset();
    onSilence_();
  });
  sendPing_();
}

void PingWatchdog::pongReceived() {
  if (!deadline_ || !deadline_->isActive()) return;  // unsolicited pongs answer nothing
  deadline_.reset();
  armPing();
}

}  // namespace tolmira
