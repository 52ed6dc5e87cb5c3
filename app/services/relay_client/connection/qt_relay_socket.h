#pragma once
// The relay WebSocket over QWebSocket with TLS, trusting the default TLS
// configuration (see certificate_trust.h).

#include "app/services/relay_client/connection/relay_socket.h"
#include "engine/scheduler.h"

namespace tolmira {

class QtRelaySocketConnector final : public RelaySocketConnector {
 public:
  explicit QtRelaySocketConnector(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  engine::Task<std::shared_ptr<RelaySocket>> open(std::string url, std::string origin) override;

 private:
  engine::Scheduler& scheduler_;
};

}  // namespace tolmira
