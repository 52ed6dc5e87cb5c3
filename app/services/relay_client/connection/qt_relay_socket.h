#pragma once
// The relay WebSocket over QWebSocket with TLS, trusting the default TLS
// configuration (see certificate_trust.h). Incoming messages are capped at
// kMaxIncomingMessageBytes.

#include "app/services/relay_client/connection/network_wait_limit.h"
#include "app/services/relay_client/connection/relay_socket.h"
#include "engine/scheduler.h"

namespace tolmira {

class QtRelaySocketConnector final : public RelaySocketConnector {
 public:
  // An open that has not finished its handshakes after `timeLimit` fails.
  explicit QtRelaySocketConnector(engine::Scheduler& scheduler, engine::Micros timeLimit = kNetworkWaitLimit)
      : scheduler_(scheduler), timeLimit_(timeLimit) {}
  engine::Task<std::shared_ptr<RelaySocket>> open(std::string url, std::string origin) override;

 private:
  engine::Scheduler& scheduler_;
  engine::Micros timeLimit_;
};

}  // namespace tolmira
