// Received frames: queued per connection, handled strictly one at a time in
// arrival order, checked against the session and the sequence series, and
// routed by message type. Every broken rule ends the connection.

#include <limits>

#include "app/services/relay_client/clipboard_messages.h"
#include "app/services/relay_client/file_transfers.h"
#include "app/services/relay_client/input_validation.h"
#include "app/services/relay_client/json_to_value.h"
#include "app/services/relay_client/relay_texts.h"
#include "app/services/relay_client/stream_settings.h"
#include "app/services/relay_client/web_socket_relay_client.h"
#include "engine/async/detach.h"

namespace tolmira {

using protocol::Json;
using protocol::ProtocolException;

namespace {

constexpr std::size_t kMaxChatBytes = 16384;

const Json* member(const Json& payload, std::string_view key) {
  const auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

std::string textOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void WebSocketRelayClient::enqueue(std::int64_t generation, ReceivedFrame frame) {
  if (!inbox_ || inbox_->generation != generation || generation != generation_) return;
  inbox_->frames.push_back(std::move(frame));
  if (inbox_->draining) return;
  inbox_->draining = true;
  // Handling starts after the socket's own step, never inside its callback.
  scheduler_.post([this, alive = std::weak_ptr<char>(alive_), inbox = inbox_] {
    if (!alive.expired()) engine::detach(drainInbox(inbox), "relay message handling");
  });
}

engine::Task<void> WebSocketRelayClient::drainInbox(std::shared_ptr<Inbox> inbox) {
  const std::weak_ptr<char> alive = alive_;
  while (!inbox->frames.empty() && inbox->generation == generation_) {
    ReceivedFrame frame = std::move(inbox->frames.front());
    inbox->frames.pop_front();
    auto handling = handleFrame(std::move(frame), inbox->generation);
    co_await std::move(handling);
    if (alive.expired()) co_return;
  }
  // Frames still queued when the generation changed are dropped with the inbox.
  inbox->draining = false;
}

engine::Task<void> WebSocketRelayClient::handleFrame(ReceivedFrame frame, std::int64_t generation) {
  if (frame.binary) {
    auto handling = handleBinaryFrame(std::move(frame.bytes), generation);
    co_await std::move(handling);
  } else {
    auto handling = handleControlText(std::move(frame.text), generation);
    co_await std::move(handling);
  }
}

engine::Task<void> WebSocketRelayClient::handleControlText(std::string text, std::int64_t generation) {
  const std::weak_ptr<char> alive = alive_;
  std::exception_ptr failure;
  try {
    const auto envelope = protocol::ControlEnvelope::decode(text);
    if (!enrollment_ || envelope.sessionId != enrollment_->sessionId())
      throw ProtocolException("session identifier does not match");
    if (envelope.sequence <= lastIncomingSequence_) throw ProtocolException("message sequence regressed");
    lastIncomingSequence_ = envelope.sequence;
    auto dispatching = dispatch(envelope);
    co_await std::move(dispatching);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || alive.expired() || generation != generation_) co_return;
  abandonConnection(relay_texts::kInvalidSessionData, textOf(failure));
}

engine::Task<void> WebSocketRelayClient::handleBinaryFrame(std::vector<std::uint8_t> bytes, std::int64_t generation) {
  const std::weak_ptr<char> alive = alive_;
  std::exception_ptr failure;
  try {
    const auto chunk = protocol::checkIncomingPacket(bytes, lastIncomingSequence_);
    auto writing = files_->handleChunk(chunk);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || alive.expired() || generation != generation_) co_return;
  abandonConnection(relay_texts::kInvalidFileData, textOf(failure));
}

engine::Task<void> WebSocketRelayClient::dispatch(const protocol::ControlEnvelope& envelope) {
  const std::string& type = envelope.type;
  const Json& payload = envelope.payload;

  if (type == "technician.connected") {
    technicianConnected();
  } else if (type == "technician.disconnected") {
    technicianDisconnected();
  } else if (type == "chat") {
    // An over-long chat line is dropped; the connection stays.
    const Json* text = member(payload, "text");
    if (text != nullptr && text->is_string() && text->get_ref<const Json::string_t&>().size() <= kMaxChatBytes)
      report(RelayEvent{RelayEventType::chat, text->get<std::string>(), std::nullopt});
  } else if (type == "status") {
    const Json* text = member(payload, "text");
    if (text != nullptr && text->is_string())
      report(RelayEvent{RelayEventType::status, text->get<std::string>(), std::nullopt});
  } else if (type == "video.ack") {
    acknowledgementReceived(payload);
  } else if (type == "stream.configure") {
    StreamSettings settings = readStreamSettings(payload);
    pacer_.configure(settings.codec, settings.frameIntervalMicros);
    report(RelayEvent{RelayEventType::streamSettings, std::nullopt, jsonObjectToValueMap(settings.effective)});
  } else if (type == "input") {
    report(RelayEvent{RelayEventType::input, std::nullopt, jsonObjectToValueMap(validatedInput(payload))});
  } else if (type == "clipboard.read") {
    const ClipboardReadRequest request = readClipboardRead(payload);
    engine::ValueMap data;
    data.set("id", request.id);
    data.set("copy_selection", request.copySelection);
    report(RelayEvent{RelayEventType::clipboardRead, std::nullopt, std::move(data)});
  } else if (type == "clipboard.write") {
    ClipboardWriteRequest request = readClipboardWrite(payload);
    engine::ValueMap data;
    data.set("id", request.id);
    data.set("paste", request.paste);
    report(RelayEvent{RelayEventType::clipboardWrite, std::move(request.text), std::move(data)});
  } else if (type == "file.accept") {
    files_->handleAccept(payload);  // the file is sent while later frames are handled
  } else if (type == "file.reject") {
    files_->handleReject(payload);
  } else if (type == "file.offer") {
    files_->handleOffer(payload);
  } else if (type == "file.complete") {
    auto completing = files_->handleComplete(payload);
    co_await std::move(completing);
  } else if (type == "file.cancel") {
    auto cancelling = files_->handleCancel(payload);
    co_await std::move(cancelling);
  }
  // Any other type is ignored; its sequence number has been used up.
}

void WebSocketRelayClient::technicianConnected() {
  technicianPresent_ = true;
  pacer_.technicianArrived();
  report(RelayEvent{RelayEventType::technicianConnected, std::nullopt, std::nullopt});
}

void WebSocketRelayClient::technicianDisconnected() {
  technicianPresent_ = false;
  pacer_.technicianLeft();
  report(RelayEvent{RelayEventType::technicianDisconnected, std::nullopt, std::nullopt});
  // Partial downloads go; offers still awaiting the customer's answer stay.
  engine::detach(files_->clearIncomingFiles(), "discarding partial downloads");
  files_->clearOutgoingOffers();
}

void WebSocketRelayClient::acknowledgementReceived(const Json& payload) {
  if (!videoAcknowledged()) return;
  const Json* sequence = member(payload, "sequence");
  if (sequence == nullptr) return;
  // Compared by value: 7 and 7.0 acknowledge the same packet.
  if (sequence->is_number_integer() && !sequence->is_number_unsigned()) {
    pacer_.acknowledge(sequence->get<std::int64_t>());
  } else if (sequence->is_number_unsigned()) {
    const auto value = sequence->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      pacer_.acknowledge(static_cast<std::int64_t>(value));
  } else if (sequence->is_number_float()) {
    const double value = sequence->get<double>();
    if (value >= 0 && value < 9.2e18 && value == static_cast<double>(static_cast<std::int64_t>(value)))
      pacer_.acknowledge(static_cast<std::int64_t>(value));
  }
}

}  // namespace tolmira
