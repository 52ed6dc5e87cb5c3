#pragma once
// Received frames taken apart: every control message is checked against the
// session and the incoming sequence series and routed by type, every binary
// packet is checked and handed to the file transfers. Whatever breaks a rule
// is raised to the caller, which ends the connection.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/protocol/session_protocol.h"
#include "app/services/relay_client/relay_event.h"
#include "engine/async/task.h"

namespace tolmira {

class FileTransfers;

// What received messages change on the connection they arrived on. The
// relay client implements it.
class DispatchTarget {
 public:
  virtual ~DispatchTarget() = default;
  virtual void technicianConnected() = 0;
  virtual void technicianDisconnected() = 0;
  // A "video.ack" naming `sequence`; whether it counts is the target's call.
  virtual void acknowledged(std::int64_t sequence) = 0;
  // Valid picture settings, before they are announced.
  virtual void streamConfigured(const protocol::StreamSettings& settings) = 0;
  // Queues an event on the client's event stream.
  virtual void emitEvent(RelayEvent event) = 0;
};

class MessageDispatcher {
 public:
  MessageDispatcher(DispatchTarget& target, FileTransfers& files);
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;

  // A new connection of session `sessionId`: the incoming series starts over.
  void startSession(std::string sessionId);
  // No connection: every message fails the session check.
  void endSession();

  // One received text frame. Throws the parser's syntax error, or
  // ProtocolException for a broken envelope, a foreign session ("session
  // identifier does not match"), a sequence that does not rise ("message
  // sequence regressed") or an invalid payload of a known type. Unknown
  // types and harmless oddities are ignored.
  engine::Task<void> handleText(std::string text);
  // One received binary frame: a file chunk. Throws ProtocolException for a
  // packet that breaks the format, the sequence series or the transfer's
  // rules, or the file-system error of writing it.
  engine::Task<void> handleBinary(std::vector<std::uint8_t> bytes);

 private:
  engine::Task<void> route(const protocol::ControlEnvelope& envelope);
  void technicianDisconnected();

  DispatchTarget& target_;
  FileTransfers& files_;
  std::optional<std::string> sessionId_;
  std::int64_t lastIncomingSequence_ = -1;  // control messages and packets share it
};

}  // namespace tolmira
