#pragma once
// The relay client over a TLS WebSocket: connection lifecycle, numbering of
// everything sent, and the loss reports of a connection. Received frames are
// taken apart by the dispatcher (dispatch/), video is paced by the pacer
// (video/), files move through the file transfers; all of them run on this
// connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/protocol/session_protocol.h"
#include "app/services/file_transfers/relay_link.h"
#include "app/services/file_worker.h"
#include "app/services/relay_client/connection/diagnostics.h"
#include "app/services/relay_client/connection/enrollment_http.h"
#include "app/services/relay_client/connection/ping_watchdog.h"
#include "app/services/relay_client/connection/relay_settings.h"
#include "app/services/relay_client/connection/relay_socket.h"
#include "app/services/relay_client/dispatch/handling_queue.h"
#include "app/services/relay_client/dispatch/message_dispatcher.h"
#include "app/services/relay_client/relay_client.h"
#include "app/services/relay_client/video/cursor_echo.h"
#include "app/services/relay_client/video/video_pacer.h"

namespace tolmira {

class FileTransfers;

class WebSocketRelayClient final : public RelayClient,
                                   private RelayLink,
                                   private VideoPacer::Connection,
                                   private DispatchTarget {
 public:
  // `fileWorker` flushes, reads, renames and deletes received files away
  // from the event loop; without one that happens in place (tests). The
  // folders of partial downloads are noted in `partialDownloadRecord` (none
  // when empty), for sweepPartialDownloads at a later start.
  WebSocketRelayClient(engine::Scheduler& scheduler, RelaySettings settings, std::unique_ptr<EnrollmentHttp> http,
                       std::unique_ptr<RelaySocketConnector> connector,
                       DiagnosticSink diagnostics = standardErrorDiagnostics(),
                       std::shared_ptr<FileWorker> fileWorker = nullptr, std::string partialDownloadRecord = {});
  ~WebSocketRelayClient() override;
  WebSocketRelayClient(const WebSocketRelayClient&) = delete;
  WebSocketRelayClient& operator=(const WebSocketRelayClient&) = delete;

  engine::Stream<RelayEvent> events() const override;
  engine::Task<Enrollment> enroll(std::string customerName, std::string computerName, std::string platform) override;
  engine::Task<void> connect(Enrollment enrollment) override;
  engine::Task<void> disconnect() override;
  engine::Task<void> sendChat(std::string text) override;
  engine::Task<void> sendFrame(engine::Bytes frame) override;
  engine::Task<void> sendClipboardData(std::string requestId, std::string text) override;
  engine::Task<void> sendClipboardResult(std::string requestId, bool ok, std::string code) override;
  engine::Task<void> sendCursorPosition(bool visible, double x, double y) override;
  engine::Task<void> offerFile(std::string name, std::string path, std::string sha256, std::int64_t size) override;
  engine::Task<void> acceptFile(std::string fileId, std::string destinationPath) override;
  engine::Task<void> rejectFile(std::string fileId) override;
  engine::Stream<FileProgress> fileProgress() const override;
  engine::Task<void> cancelFile(std::string fileId) override;

 private:
  void startConnection(std::shared_ptr<RelaySocket> socket);
  RelaySocket::Listener listenerFor(std::int64_t generation);
  void socketEnded(std::int64_t generation, const RelaySocketEnd& end);
  void closeUnresponsiveSocket(std::int64_t generation);
  RelaySocket& requireSocket();
  void notifyUnexpectedDisconnect(const std::string& message, const std::optional<std::string>& diagnostic);
  void report(RelayEvent event);
  // A broken rule of the gateway's: report the loss and close.
  void abandonConnection(const std::string& message, const std::string& diagnostic);

  // Received frames, one at a time; a broken rule ends the connection.
  engine::Task<void> handleFrame(ReceivedFrame frame, std::int64_t generation);

  // RelayLink: what the file transfers use.
  bool isOpen() const override;
  std::int64_t connectionId() const override { return generation_; }
  bool hasRoomToSend() const override;
  std::uint64_t bytesHandedOver() const override { return bytesHandedOver_; }
  bool hasWrittenOut(std::uint64_t count) const override;
  void sendControl(std::string_view type, protocol::Json payload) override;
  void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) override;
  void emitEvent(RelayEvent event) override { report(std::move(event)); }
  void reportProgress(FileProgress progress) override { progressController_.add(std::move(progress)); }
  engine::Scheduler& scheduler() override { return scheduler_; }

  // DispatchTarget: what received messages change.
  void technicianConnected() override;
  void technicianDisconnected() override;
  void acknowledged(std::int64_t sequence) override;
  void streamConfigured(const protocol::StreamSettings& settings) override;

  // VideoPacer::Connection: what the pacer uses.
  bool usable() const override;
  bool technicianPresent() const override { return technicianPresent_; }
  bool videoAcknowledged() const override;
  std::int64_t generation() const override { return generation_; }
  std::int64_t sendVideoPacket(std::span<const std::uint8_t> frame) override;
  void sendFailed(const std::string& errorText) override;
  void stoppedResponding() override;

  void sendCursorNow(const CursorEcho::Position& position);

  engine::Scheduler& scheduler_;
  const RelaySettings settings_;
  std::unique_ptr<EnrollmentHttp> http_;
  std::unique_ptr<RelaySocketConnector> connector_;
  DiagnosticSink diagnostics_;
  std::shared_ptr<FileWorker> fileWorker_;
  engine::StreamController<RelayEvent> eventController_;
  engine::StreamController<FileProgress> progressController_;

  std::shared_ptr<RelaySocket> socket_;
  engine::Subscription subscription_;
  std::optional<Enrollment> enrollment_;
  std::int64_t nextSequence_ = 0;
  std::uint64_t bytesHandedOver_ = 0;  // to the current socket
  std::int64_t generation_ = 0;
  std::int64_t connectAttempts_ = 0;  // tells a newer connect from a stop
  std::shared_ptr<HandlingQueue> inbox_;
  bool disconnectRequested_ = false;
  bool disconnectNotified_ = false;
  bool technicianPresent_ = false;
  std::unique_ptr<PingWatchdog> watchdog_;
  VideoPacer pacer_;
  CursorEcho cursorEcho_;
  std::unique_ptr<FileTransfers> files_;
  MessageDispatcher dispatcher_;
  // Coroutines of this client hold a weak copy and stop once it has expired.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tolmira
