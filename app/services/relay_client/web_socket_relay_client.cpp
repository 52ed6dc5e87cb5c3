#include "app/services/relay_client/web_socket_relay_client.h"

#include <algorithm>
#include <utility>

#include "app/services/error_text.h"
#include "app/services/file_transfers/file_transfers.h"
#include "app/services/relay_client/connection/enrollment_request.h"
#include "app/services/relay_client/relay_texts.h"
#include "app/services/state_error.h"
#include "engine/async/detach.h"

namespace tolmira {

using protocol::Json;
using protocol::ProtocolException;

namespace {

constexpr int kNormalClosure = 1000;
constexpr int kGoingAway = 1001;

// Holds the socket until its close has finished, whatever happens to the client.
engine::Task<void> closeSocket(std::shared_ptr<RelaySocket> socket, int code) {
  auto closing = socket->close(code);
  co_await std::move(closing);
}

}  // namespace

WebSocketRelayClient::WebSocketRelayClient(engine::Scheduler& scheduler, RelaySettings settings,
                                           std::unique_ptr<EnrollmentHttp> http,
                                           std::unique_ptr<RelaySocketConnector> connector, DiagnosticSink diagnostics,
                                           std::shared_ptr<FileWorker> fileWorker, std::string partialDownloadRecord)
    : scheduler_(scheduler),
      settings_(std::move(settings)),
      http_(std::move(http)),
      connector_(std::move(connector)),
      diagnostics_(std::move(diagnostics)),
      fileWorker_(std::move(fileWorker)),
      eventController_(scheduler),
      progressController_(scheduler),
      pacer_(scheduler, *this),
      // Without an open socket there is no backlog to wait behind: the
      // position is dropped at once instead of looking for room forever.
      cursorEcho_(
          scheduler, [this] { return !isOpen() || hasRoomToSend(); },
          [this](const CursorEcho::Position& position) { sendCursorNow(position); }),
      files_(std::make_unique<FileTransfers>(static_cast<RelayLink&>(*this), fileWorker_,
                                             std::move(partialDownloadRecord))),
      dispatcher_(static_cast<DispatchTarget&>(*this), *files_) {}

WebSocketRelayClient::~WebSocketRelayClient() {
  alive_.reset();
  if (inbox_) inbox_->close();
  subscription_.cancel();
  watchdog_.reset();
  files_.reset();
}

engine::Stream<RelayEvent> WebSocketRelayClient::events() const { return eventController_.stream(); }

void WebSocketRelayClient::report(RelayEvent event) { eventController_.add(std::move(event)); }

// ---- enrollment and lifecycle ------------------------------------------------

engine::Task<Enrollment> WebSocketRelayClient::enroll(std::string customerName, std::string computerName,
                                                      std::string platform) {
  validateRelaySettings(settings_);
  auto request = requestEnrollment(*http_, settings_.enrollUrl, std::move(customerName), std::move(computerName),
                                   std::move(platform));
  co_return co_await std::move(request);
}

engine::Task<void> WebSocketRelayClient::connect(Enrollment enrollment) {
  const std::weak_ptr<char> alive = alive_;
  if (scheduler_.utcNow() > enrollment.expiresAt()) throw ProtocolException("enrollment ticket has expired");
  const std::int64_t attempt = ++connectAttempts_;
  auto closingPrevious = disconnect();
  const std::int64_t afterClosingPrevious = generation_;
  co_await std::move(closingPrevious);
  if (alive.expired()) co_return;
  // A stop ends this attempt quietly, with nothing open; only a newer
  // connect makes it fail.
  if (generation_ != afterClosingPrevious) {
    if (attempt != connectAttempts_) throw StateError(kRelayNotConnected);
    co_return;
  }

  // This attempt claims a generation of its own, so a disconnect or another
  // connect while the handshake runs is noticed when it completes.
  const std::int64_t generation = ++generation_;
  disconnectRequested_ = false;
  disconnectNotified_ = false;
  nextSequence_ = 0;
  bytesHandedOver_ = 0;
  technicianPresent_ = false;
  pacer_.reset();
  cursorEcho_.clear();
  enrollment_ = enrollment;

  auto opening = connector_->open(enrollment.relayUrl(), settings_.origin);
  std::shared_ptr<RelaySocket> socket;
  std::exception_ptr handshakeFailure;
  try {
    socket = co_await std::move(opening);
  } catch (...) {
    handshakeFailure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (generation != generation_) {
    // Support was stopped, or started again, while the handshake ran: this
    // socket must not become a live connection nobody asked for, and a
    // handshake that failed meanwhile no longer matters.
    if (socket) {
      auto closing = closeSocket(std::move(socket), kNormalClosure);
      co_await std::move(closing);
    }
    if (!alive.expired() && attempt != connectAttempts_) throw StateError(kRelayNotConnected);
    co_return;
  }
  if (handshakeFailure) std::rethrow_exception(handshakeFailure);
  startConnection(std::move(socket));
  Json hello = Json::object();
  hello["protocol"] = protocol::kProtocolIdentifier;
  hello["role"] = "client";
  hello["ticket"] = enrollment.ticket();
  sendControl("hello", std::move(hello));
}

void WebSocketRelayClient::startConnection(std::shared_ptr<RelaySocket> socket) {
  socket_ = std::move(socket);
  dispatcher_.startSession(enrollment_->sessionId());
  inbox_ = HandlingQueue::create(
      scheduler_,
      [this, generation = generation_](ReceivedFrame frame) { return handleFrame(std::move(frame), generation); },
      [this, generation = generation_](const std::string& diagnostic) {
        if (generation == generation_) abandonConnection(relay_texts::kInvalidSessionData, diagnostic);
      });
  subscription_ = socket_->listen(listenerFor(generation_));
  const std::weak_ptr<RelaySocket> pinged = socket_;
  watchdog_ = std::make_unique<PingWatchdog>(
      scheduler_,
      [pinged] {
        if (auto live = pinged.lock()) live->ping();
      },
      [this, generation = generation_] { closeUnresponsiveSocket(generation); });
}

RelaySocket::Listener WebSocketRelayClient::listenerFor(std::int64_t generation) {
  RelaySocket::Listener listener;
  listener.onText = [this, generation](std::string text) {
    if (generation == generation_ && inbox_) inbox_->push(ReceivedFrame{false, std::move(text), {}});
  };
  listener.onBinary = [this, generation](std::vector<std::uint8_t> bytes) {
    if (generation == generation_ && inbox_) inbox_->push(ReceivedFrame{true, {}, std::move(bytes)});
  };
  listener.onError = [this, generation](std::string errorText) {
    if (generation == generation_) notifyUnexpectedDisconnect(relay_texts::kConnectionFailed, errorText);
  };
  listener.onEnd = [this, generation](const RelaySocketEnd& end) { socketEnded(generation, end); };
  listener.onPong = [this, generation] {
    if (generation == generation_ && watchdog_) watchdog_->pongReceived();
  };
  listener.onOversizedMessage = [this, generation](const std::string& diagnostic) {
    if (generation == generation_) abandonConnection(relay_texts::kInvalidSessionData, diagnostic);
  };
  return listener;
}

void WebSocketRelayClient::socketEnded(std::int64_t generation, const RelaySocketEnd& end) {
  if (generation != generation_) return;
  const std::string message =
      end.closeCode ? relay_texts::connectionEndedWithCode(*end.closeCode) : relay_texts::kConnectionEnded;
  std::optional<std::string> diagnostic;
  if (!end.closeReason.empty()) diagnostic = end.closeReason;
  notifyUnexpectedDisconnect(message, diagnostic);
}

void WebSocketRelayClient::closeUnresponsiveSocket(std::int64_t generation) {
  if (generation != generation_ || !socket_) return;
  // The socket's end (code 1001) is reported like any other ending.
  engine::detach(closeSocket(socket_, kGoingAway), "closing an unresponsive relay connection");
}

engine::Task<void> WebSocketRelayClient::disconnect() {
  const std::weak_ptr<char> alive = alive_;
  ++generation_;
  disconnectRequested_ = true;
  subscription_.cancel();
  watchdog_.reset();
  // Frames still queued belong to the connection that is going away.
  if (auto inbox = std::exchange(inbox_, nullptr)) inbox->close();
  std::shared_ptr<RelaySocket> socket = std::exchange(socket_, nullptr);
  enrollment_.reset();
  dispatcher_.endSession();
  pacer_.reset();
  cursorEcho_.clear();
  technicianPresent_ = false;
  files_->clearOutgoingOffers();
  files_->clearIncomingOffers();
  try {
    auto clearing = files_->clearIncomingFiles();
    co_await std::move(clearing);
  } catch (const std::exception& error) {
    // Disconnecting never fails; a partial download that resisted deletion is
    // worth a line, not an error.
    if (!alive.expired()) diagnostics_(connectionDiagnosticLine(error.what(), {}));
  }
  if (socket) {
    auto closing = closeSocket(std::move(socket), kNormalClosure);
    co_await std::move(closing);
  }
}

void WebSocketRelayClient::notifyUnexpectedDisconnect(const std::string& message,
                                                      const std::optional<std::string>& diagnostic) {
  if (disconnectRequested_ || disconnectNotified_) return;
  disconnectNotified_ = true;
  if (diagnostic) diagnostics_(connectionDiagnosticLine(*diagnostic, enrollment_ ? enrollment_->ticket() : ""));
  report(relay_event::RelayDisconnected{message});
}

void WebSocketRelayClient::abandonConnection(const std::string& message, const std::string& diagnostic) {
  notifyUnexpectedDisconnect(message, diagnostic);
  engine::detach(disconnect(), "closing the relay connection");
}

// ---- received frames -------------------------------------------------------------

engine::Task<void> WebSocketRelayClient::handleFrame(ReceivedFrame frame, std::int64_t generation) {
  const std::weak_ptr<char> alive = alive_;
  std::exception_ptr failure;
  try {
    if (frame.binary) {
      auto handling = dispatcher_.handleBinary(std::move(frame.bytes));
      co_await std::move(handling);
    } else {
      auto handling = dispatcher_.handleText(std::move(frame.text));
      co_await std::move(handling);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || alive.expired() || generation != generation_) co_return;
  abandonConnection(frame.binary ? relay_texts::kInvalidFileData : relay_texts::kInvalidSessionData,
                    errorTextOf(failure, "unknown error"));
}

void WebSocketRelayClient::technicianConnected() {
  technicianPresent_ = true;
  pacer_.technicianArrived();
}

void WebSocketRelayClient::technicianDisconnected() {
  technicianPresent_ = false;
  pacer_.technicianLeft();
  cursorEcho_.clear();
}

void WebSocketRelayClient::acknowledged(std::int64_t sequence) {
  if (videoAcknowledged()) pacer_.acknowledge(sequence);
}

void WebSocketRelayClient::streamConfigured(const protocol::StreamSettings& settings) {
  pacer_.configure(settings.codec, settings.frameIntervalMicros);
}

// ---- sending -------------------------------------------------------------------
// Every send takes the next number of one series shared by control messages,
// video packets and file chunks, and takes it only once the send went through.

RelaySocket& WebSocketRelayClient::requireSocket() {
  if (!socket_ || !socket_->isOpen()) throw StateError(kRelayNotConnected);
  return *socket_;
}

bool WebSocketRelayClient::isOpen() const { return socket_ && socket_->isOpen(); }

bool WebSocketRelayClient::hasRoomToSend() const { return socket_ && socket_->bytesToWrite() <= kMaxQueuedBytes; }

bool WebSocketRelayClient::hasWrittenOut(std::uint64_t count) const {
  if (!socket_) return false;
  // The socket counts its WebSocket and TLS framing too, a fraction of a per
  // cent more than the payloads counted here, so a little of it is allowed
  // for; otherwise a queue that others keep refilling would hide forever
  // that everything up to `count` is gone.
  const auto queued = static_cast<std::uint64_t>(std::max<std::int64_t>(socket_->bytesToWrite(), 0));
  const std::uint64_t handedSince = bytesHandedOver_ - std::min(count, bytesHandedOver_);
  return queued <= handedSince + handedSince / 64;
}

void WebSocketRelayClient::sendControl(std::string_view type, Json payload) {
  RelaySocket& socket = requireSocket();
  const protocol::ControlEnvelope envelope(std::string(type), enrollment_->sessionId(), nextSequence_,
                                           std::move(payload));
  const std::string text = envelope.encode();
  socket.sendText(text);
  ++nextSequence_;
  bytesHandedOver_ += text.size();
}

void WebSocketRelayClient::sendFileChunk(std::string_view fileId, std::int64_t offset,
                                         std::span<const std::uint8_t> data) {
  RelaySocket& socket = requireSocket();
  const auto packet = protocol::encodeFileChunkPacket(fileId, offset, data, nextSequence_);
  socket.sendBinary(packet);
  ++nextSequence_;
  bytesHandedOver_ += packet.size();
}

std::int64_t WebSocketRelayClient::sendVideoPacket(std::span<const std::uint8_t> frame) {
  RelaySocket& socket = requireSocket();
  const std::int64_t sequence = nextSequence_;
  const auto packet = protocol::encodeBinaryPacket(protocol::PacketKind::videoFrame, frame, sequence);
  socket.sendBinary(packet);
  ++nextSequence_;
  bytesHandedOver_ += packet.size();
  return sequence;
}

bool WebSocketRelayClient::usable() const { return socket_ != nullptr && !disconnectNotified_; }

bool WebSocketRelayClient::videoAcknowledged() const { return enrollment_ && enrollment_->videoAck(); }

void WebSocketRelayClient::sendFailed(const std::string& errorText) {
  report(relay_event::TechnicianStatus{errorText});
  notifyUnexpectedDisconnect(relay_texts::kConnectionEnded, std::nullopt);
}

void WebSocketRelayClient::stoppedResponding() {
  notifyUnexpectedDisconnect(relay_texts::kStoppedResponding, std::nullopt);
}

engine::Task<void> WebSocketRelayClient::sendChat(std::string text) {
  const std::string trimmed = protocol::outgoingChatText(text);
  if (trimmed.empty()) co_return;
  Json payload = Json::object();
  payload["text"] = trimmed;
  sendControl("chat", std::move(payload));
}

engine::Task<void> WebSocketRelayClient::sendFrame(engine::Bytes frame) {
  if (socket_ && !frame.empty()) pacer_.acceptFrame(std::move(frame));
  co_return;
}

engine::Task<void> WebSocketRelayClient::sendClipboardData(std::string requestId, std::string text) {
  sendControl("clipboard.data", protocol::clipboardDataPayload(requestId, text));
  co_return;
}

engine::Task<void> WebSocketRelayClient::sendClipboardResult(std::string requestId, bool ok, std::string code) {
  sendControl("clipboard.result", protocol::clipboardResultPayload(requestId, ok, code));
  co_return;
}

engine::Task<void> WebSocketRelayClient::sendCursorPosition(bool visible, double x, double y) {
  if (!enrollment_ || !enrollment_->cursorChannel() || !technicianPresent_) co_return;
  protocol::checkCursorPosition(x, y);
  cursorEcho_.offer({visible, x, y});
  co_return;
}

void WebSocketRelayClient::sendCursorNow(const CursorEcho::Position& position) {
  // A position that waited for room goes out only to whom it was meant for.
  if (!isOpen() || !technicianPresent_) return;
  Json payload = Json::object();
  payload["x"] = position.x;
  payload["y"] = position.y;
  payload["visible"] = position.visible;
  sendControl("cursor.position", std::move(payload));
}

engine::Task<void> WebSocketRelayClient::offerFile(std::string name, std::string path, std::string sha256,
                                                   std::int64_t size) {
  auto offering = files_->offerFile(std::move(name), std::move(path), std::move(sha256), size);
  co_await std::move(offering);
}

engine::Task<void> WebSocketRelayClient::acceptFile(std::string fileId, std::string destinationPath) {
  auto accepting = files_->acceptFile(std::move(fileId), std::move(destinationPath));
  co_await std::move(accepting);
}

engine::Stream<FileProgress> WebSocketRelayClient::fileProgress() const { return progressController_.stream(); }

engine::Task<void> WebSocketRelayClient::cancelFile(std::string fileId) {
  files_->cancelFile(fileId);
  co_return;
}

engine::Task<void> WebSocketRelayClient::rejectFile(std::string fileId) {
  auto rejecting = files_->rejectFile(std::move(fileId));
  co_await std::move(rejecting);
}

}  // namespace tolmira
