#pragma once
// What the file transfers need of the relay connection they run on. The
// relay client implements it; tests substitute a recording fake.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/protocol/session_protocol.h"
#include "app/services/relay_client/relay_event.h"
#include "engine/scheduler.h"

namespace tolmira {

class RelayLink {
 public:
  virtual ~RelayLink() = default;

  // True while a socket exists and is open.
  virtual bool isOpen() const = 0;
  // Sends one control message under the next sequence number. Throws
  // StateError(kRelayNotConnected) without an open socket, leaving the
  // sequence counter unchanged.
  virtual void sendControl(std::string_view type, protocol::Json payload) = 0;
  // Sends one file chunk packet under the next sequence number; throws like
  // sendControl, or ProtocolException for an invalid chunk.
  virtual void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) = 0;
  // Queues an event on the client's event stream.
  virtual void emitEvent(RelayEvent event) = 0;
  virtual engine::Scheduler& scheduler() = 0;
};

}  // namespace tolmira
