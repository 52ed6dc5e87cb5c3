#pragma once
// What the file transfers need of the relay connection they run on. The
// relay client implements it; tests substitute a recording fake.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/protocol/session_protocol.h"
#include "app/services/relay_client/file_progress.h"
#include "app/services/relay_client/relay_event.h"
#include "engine/scheduler.h"

namespace tolmira {

class RelayLink {
 public:
  virtual ~RelayLink() = default;

  // True while a socket exists and is open.
  virtual bool isOpen() const = 0;
  // Names the current connection; it changes with every connect and
  // disconnect, so work begun on one connection never goes on over the next.
  virtual std::int64_t connectionId() const = 0;
  // False while the socket holds more than a small bound of bytes not yet
  // written to the network: bulk data waits, so a slow uplink never makes a
  // backlog in memory.
  virtual bool hasRoomToSend() const = 0;
  // A running count of the bytes handed to the socket, and whether the first
  // `count` of them have been written to the network.
  virtual std::uint64_t bytesHandedOver() const = 0;
  virtual bool hasWrittenOut(std::uint64_t count) const = 0;
  // Sends one control message under the next sequence number. Throws
  // StateError(kRelayNotConnected) without an open socket, leaving the
  // sequence counter unchanged.
  virtual void sendControl(std::string_view type, protocol::Json payload) = 0;
  // Sends one file chunk packet under the next sequence number; throws like
  // sendControl, or ProtocolException for an invalid chunk.
  virtual void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) = 0;
  // Queues an event on the client's event stream.
  virtual void emitEvent(RelayEvent event) = 0;
  // Queues a byte count on the client's progress stream.
  virtual void reportProgress(FileProgress progress) = 0;
  virtual engine::Scheduler& scheduler() = 0;
};

}  // namespace tolmira
