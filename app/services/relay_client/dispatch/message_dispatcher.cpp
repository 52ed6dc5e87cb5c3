#include "app/services/relay_client/dispatch/message_dispatcher.h"

#include <utility>

#include "app/protocol/input_record.h"
#include "app/services/file_transfers/file_transfers.h"
#include "app/services/relay_client/dispatch/json_to_value.h"
#include "contract/stream_settings_keys.h"
#include "engine/async/detach.h"

namespace tolmira {

using protocol::Json;
using protocol::ProtocolException;

namespace {

// Input and picture settings come often and small (a few hundred bytes), and
// each is copied on towards the host, input by the hundred. A message far
// beyond the size of any of them is refused before it is read further.
constexpr std::size_t kMaxInputOrSettingsMessageBytes = 8192;

void checkSmallMessage(const std::string& type, std::size_t bytes) {
  if (bytes <= kMaxInputOrSettingsMessageBytes) return;
  if (type == "input") throw ProtocolException("input message is too large");
  if (type == "stream.configure") throw ProtocolException("picture settings message is too large");
}

}  // namespace

MessageDispatcher::MessageDispatcher(DispatchTarget& target, FileTransfers& files) : target_(target), files_(files) {}

void MessageDispatcher::startSession(std::string sessionId) {
  sessionId_ = std::move(sessionId);
  lastIncomingSequence_ = -1;
}

void MessageDispatcher::endSession() {
  sessionId_.reset();
  lastIncomingSequence_ = -1;
}

engine::Task<void> MessageDispatcher::handleText(std::string text) {
  const auto envelope = protocol::ControlEnvelope::decode(text);
  if (!sessionId_ || envelope.sessionId != *sessionId_) throw ProtocolException("session identifier does not match");
  if (envelope.sequence <= lastIncomingSequence_) throw ProtocolException("message sequence regressed");
  lastIncomingSequence_ = envelope.sequence;
  checkSmallMessage(envelope.type, text.size());
  auto routing = route(envelope);
  co_await std::move(routing);
}

engine::Task<void> MessageDispatcher::handleBinary(std::vector<std::uint8_t> bytes) {
  const auto chunk = protocol::checkIncomingPacket(bytes, lastIncomingSequence_);
  auto writing = files_.handleChunk(chunk);
  co_await std::move(writing);
}

engine::Task<void> MessageDispatcher::route(const protocol::ControlEnvelope& envelope) {
  const std::string& type = envelope.type;
  const Json& payload = envelope.payload;

  if (type == "technician.connected") {
    target_.technicianConnected();
    target_.emitEvent(relay_event::TechnicianConnected{});
  } else if (type == "technician.disconnected") {
    technicianDisconnected();
  } else if (type == "chat") {
    if (auto text = protocol::readChatText(payload)) target_.emitEvent(relay_event::ChatReceived{std::move(*text)});
  } else if (type == "status") {
    if (auto text = protocol::readStatusText(payload))
      target_.emitEvent(relay_event::TechnicianStatus{std::move(*text)});
  } else if (type == "video.ack") {
    if (const auto sequence = protocol::readAcknowledgedSequence(payload)) target_.acknowledged(*sequence);
  } else if (type == "stream.configure") {
    const protocol::StreamSettings settings = protocol::readStreamSettings(payload);
    target_.streamConfigured(settings);
    target_.emitEvent(relay_event::StreamSettingsReceived{
        jsonMembersToValueMap(settings.effective, contract::stream_settings::kKeysInCheckOrder)});
  } else if (type == "input") {
    // A record's other members go on as the gateway sent them; the size cap
    // above already bounds what they can cost.
    target_.emitEvent(relay_event::InputReceived{jsonObjectToValueMap(protocol::validatedInput(payload))});
  } else if (type == "clipboard.read") {
    const protocol::ClipboardReadRequest request = protocol::readClipboardRead(payload);
    target_.emitEvent(relay_event::ClipboardReadRequest{request.id, request.copySelection});
  } else if (type == "clipboard.write") {
    protocol::ClipboardWriteRequest request = protocol::readClipboardWrite(payload);
    target_.emitEvent(
        relay_event::ClipboardWriteRequest{std::move(request.id), std::move(request.text), request.paste});
  } else if (type == "file.accept") {
    files_.handleAccept(payload);  // the file is sent while later frames are handled
  } else if (type == "file.reject") {
    files_.handleReject(payload);
  } else if (type == "file.offer") {
    files_.handleOffer(payload);
  } else if (type == "file.complete") {
    auto completing = files_.handleComplete(payload);
    co_await std::move(completing);
  } else if (type == "file.cancel") {
    auto cancelling = files_.handleCancel(payload);
    co_await std::move(cancelling);
  }
  // Any other type is ignored; its sequence number has been used up.
}

void MessageDispatcher::technicianDisconnected() {
  target_.technicianDisconnected();
  target_.emitEvent(relay_event::TechnicianDisconnected{});
  // Partial downloads go; offers still awaiting the customer's answer stay.
  engine::detach(files_.clearIncomingFiles(), "discarding partial downloads");
  files_.clearOutgoingOffers();
}

}  // namespace tolmira
