#pragma once
// The relay client over a TLS WebSocket: connection lifecycle, numbering of
// everything sent, handling of received frames one at a time, and the loss
// reports of a connection. Video pacing and file transfers run in their own
// classes on this connection.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/protocol/session_protocol.h"
#include "app/services/relay_client/diagnostics.h"
#include "app/services/relay_client/enrollment_http.h"
#include "app/services/relay_client/ping_watchdog.h"
#include "app/services/relay_client/relay_client.h"
#include "app/services/relay_client/relay_link.h"
#include "app/services/relay_client/relay_settings.h"
#include "app/services/relay_client/relay_socket.h"
#include "app/services/relay_client/video_pacer.h"

namespace tolmira {

class FileTransfers;

class WebSocketRelayClient final : public RelayClient, private RelayLink, private VideoPacer::Connection {
 public:
  WebSocketRelayClient(engine::Scheduler& scheduler, RelaySettings settings, std::unique_ptr<EnrollmentHttp> http,
                       std::unique_ptr<RelaySocketConnector> connector,
                       DiagnosticSink diagnostics = standardErrorDiagnostics());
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

 private:
  struct ReceivedFrame {
    bool binary = false;
    std::string text;
    std::vector<std::uint8_t> bytes;
  };
  // Frames of one connection waiting to be handled, strictly one at a time.
  struct Inbox {
    explicit Inbox(std::int64_t g) : generation(g) {}
    std::int64_t generation;
    std::deque<ReceivedFrame> frames;
    bool draining = false;
  };

  // Connection (web_socket_relay_client.cpp)
  void startConnection(std::shared_ptr<RelaySocket> socket);
  RelaySocket::Listener listenerFor(std::int64_t generation);
  void socketEnded(std::int64_t generation, const RelaySocketEnd& end);
  void closeUnresponsiveSocket(std::int64_t generation);
  RelaySocket& requireSocket();
  void notifyUnexpectedDisconnect(const std::string& message, const std::optional<std::string>& diagnostic);
  void report(RelayEvent event);
  // A broken rule of the gateway's: report the loss and close.
  void abandonConnection(const std::string& message, const std::string& diagnostic);

  // Received frames (relay_dispatch.cpp)
  void enqueue(std::int64_t generation, ReceivedFrame frame);
  engine::Task<void> drainInbox(std::shared_ptr<Inbox> inbox);
  engine::Task<void> handleFrame(ReceivedFrame frame, std::int64_t generation);
  engine::Task<void> handleControlText(std::string text, std::int64_t generation);
  engine::Task<void> handleBinaryFrame(std::vector<std::uint8_t> bytes, std::int64_t generation);
  engine::Task<void> dispatch(const protocol::ControlEnvelope& envelope);
  void technicianConnected();
  void technicianDisconnected();
  void acknowledgementReceived(const protocol::Json& payload);

  // RelayLink: what the file transfers use.
  bool isOpen() const override;
  void sendControl(std::string_view type, protocol::Json payload) override;
  void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) override;
  void emitEvent(RelayEvent event) override { report(std::move(event)); }
  engine::Scheduler& scheduler() override { return scheduler_; }

  // VideoPacer::Connection: what the pacer uses.
  bool usable() const override;
  bool technicianPresent() const override { return technicianPresent_; }
  bool videoAcknowledged() const override;
  std::int64_t generation() const override { return generation_; }
  std::int64_t sendVideoPacket(std::span<const std::uint8_t> frame) override;
  void sendFailed(const std::string& errorText) override;
  void stoppedResponding() override;

  engine::Scheduler& scheduler_;
  const RelaySettings settings_;
  std::unique_ptr<EnrollmentHttp> http_;
  std::unique_ptr<RelaySocketConnector> connector_;
  DiagnosticSink diagnostics_;
  engine::StreamController<RelayEvent> eventController_;

  std::shared_ptr<RelaySocket> socket_;
  engine::Subscription subscription_;
  std::optional<Enrollment> enrollment_;
  std::int64_t nextSequence_ = 0;
  std::int64_t lastIncomingSequence_ = -1;
  std::int64_t generation_ = 0;
  std::shared_ptr<Inbox> inbox_;
  bool disconnectRequested_ = false;
  bool disconnectNotified_ = false;
  bool technicianPresent_ = false;
  std::unique_ptr<PingWatchdog> watchdog_;
  VideoPacer pacer_;
  std::unique_ptr<FileTransfers> files_;
  // Coroutines of this client hold a weak copy and stop once it has expired.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tolmira
