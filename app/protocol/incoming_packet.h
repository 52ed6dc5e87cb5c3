#pragma once
// Format checks of a binary packet received from the gateway, which may only
// send file chunks.

#include <cstdint>
#include <span>
#include <string>

namespace tolmira::protocol {

struct IncomingFileChunk {
  std::int64_t sequence;
  std::string fileId;  // 32 ASCII bytes, not yet checked against any transfer
  std::uint64_t offset;
  std::span<const std::uint8_t> data;  // views into the checked frame
};

// Splits a received file chunk packet. Fails with ProtocolException:
// "invalid incoming file packet" for a frame of 56 bytes or fewer, a wrong
// header, or a file id byte outside ASCII; "binary sequence regressed" when
// the sequence, read as signed, is negative or not above
// `lastIncomingSequence`. The sequence is recorded in `lastIncomingSequence`
// as soon as it passes, so it stays recorded even if a later check fails.
IncomingFileChunk checkIncomingPacket(std::span<const std::uint8_t> frame, std::int64_t& lastIncomingSequence);

}  // namespace tolmira::protocol
