#include "app/services/relay_client/relay_client_factory.h"

#include "app/services/file_transfers/partial_download_record.h"
#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/connection/qt_enrollment_http.h"
#include "app/services/relay_client/connection/qt_relay_socket.h"
#include "app/services/relay_client/web_socket_relay_client.h"

namespace tolmira {

std::unique_ptr<RelayClient> makeRelayClient(engine::Scheduler& scheduler) {
  applyCertificateTrustFromEnvironment();
  RelaySettings settings =
      loadRelaySettings(defaultRelaySettingsPath(), processEnvironment(), systemRelaySettingsPath());
  std::shared_ptr<FileWorker> fileWorker = makeThreadFileWorker(scheduler);
  // Partial downloads a crash or a kill left behind go first, away from the
  // event loop; the worker takes its jobs in order, so this sweep is over
  // before any download of this run notes its folder.
  const std::string partialDownloadRecord = defaultPartialDownloadRecordPath();
  fileWorker->runDetached([partialDownloadRecord] { sweepPartialDownloads(partialDownloadRecord); });
  return std::make_unique<WebSocketRelayClient>(
      scheduler, std::move(settings), std::make_unique<QtEnrollmentHttp>(scheduler),
      std::make_unique<QtRelaySocketConnector>(scheduler), standardErrorDiagnostics(), std::move(fileWorker),
      partialDownloadRecord);
}

}  // namespace tolmira
