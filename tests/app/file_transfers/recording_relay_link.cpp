#include "recording_relay_link.h"

#include "app/services/state_error.h"
#include "tests/support/relay_event_testing.h"

namespace tolmira::testing {

void RecordingRelayLink::sendControl(std::string_view type, protocol::Json payload) {
  if (!open) {
    refusedControls.push_back({std::string(type), std::move(payload), -1});
    throw StateError(kRelayNotConnected);
  }
  handOver(payload.dump().size());
  controls.push_back({std::string(type), std::move(payload), nextSequence_++});
}

void RecordingRelayLink::sendFileChunk(std::string_view fileId, std::int64_t offset,
                                       std::span<const std::uint8_t> data) {
  if (!open) throw StateError(kRelayNotConnected);
  // Built as the real client would, so an invalid chunk fails the same way.
  handOver(protocol::encodeFileChunkPacket(fileId, offset, data, nextSequence_).size());
  chunks.push_back(
      {std::string(fileId), offset, {data.begin(), data.end()}, nextSequence_++, scheduler_.monotonicMicros()});
}

void RecordingRelayLink::handOver(std::uint64_t bytes) {
  handedOver_ += bytes;
  if (holdWrites) unwritten_ += bytes;
}

std::vector<std::string> RecordingRelayLink::controlTypes() const {
  std::vector<std::string> types;
  for (const auto& control : controls) types.push_back(control.type);
  return types;
}

std::vector<std::string> RecordingRelayLink::fileTexts() const { return testing::fileTexts(events); }

}  // namespace tolmira::testing
