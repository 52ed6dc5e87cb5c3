#include "app/services/relay_client/relay_client_factory.h"

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/connection/qt_enrollment_http.h"
#include "app/services/relay_client/connection/qt_relay_socket.h"
#include "app/services/relay_client/web_socket_relay_client.h"

namespace tolmira {

std::unique_ptr<RelayClient> makeRelayClient(engine::Scheduler& scheduler) {
  applyCertificateTrustFromEnvironment();
  RelaySettings settings =
      loadRelaySettings(defaultRelaySettingsPath(), processEnvironment(), systemRelaySettingsPath());
  return std::make_unique<WebSocketRelayClient>(
      scheduler, std::move(settings), std::make_unique<QtEnrollmentHttp>(scheduler),
      std::make_unique<QtRelaySocketConnector>(scheduler), standardErrorDiagnostics(), makeThreadFileWorker(scheduler));
}

}  // namespace tolmira
