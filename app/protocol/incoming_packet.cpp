#include "app/protocol/incoming_packet.h"

#include <algorithm>
#include <cstddef>

#include "app/protocol/big_endian.h"
#include "app/protocol/packet_kind.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {
namespace {

constexpr std::size_t kFileIdStart = kPacketHeaderBytes;
constexpr std::size_t kOffsetStart = kFileIdStart + kFileIdLength;
constexpr std::size_t kDataStart = kPacketHeaderBytes + kFileChunkHeaderBytes;

[[noreturn]] void rejectPacket() { throw ProtocolException("invalid incoming file packet"); }

bool hasFileChunkHeader(std::span<const std::uint8_t> frame) {
  return std::equal(kPacketMagic.begin(), kPacketMagic.end(), frame.begin(),
                    [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; }) &&
         frame[4] == kPacketVersion && frame[5] == code(PacketKind::fileChunk) && frame[6] == 0 && frame[7] == 0;
}

}  // namespace

IncomingFileChunk checkIncomingPacket(std::span<const std::uint8_t> frame, std::int64_t& lastIncomingSequence) {
  // At least one data byte after the headers.
  if (frame.size() <= kDataStart) rejectPacket();
  if (!hasFileChunkHeader(frame)) rejectPacket();

  // Read as signed: a value with the top bit set is negative, and a negative
  // sequence is refused whatever was seen before.
  const auto sequence = static_cast<std::int64_t>(readBigEndian64(frame.data() + 8));
  if (sequence < 0 || sequence <= lastIncomingSequence) throw ProtocolException("binary sequence regressed");
  lastIncomingSequence = sequence;

  const auto fileIdBytes = frame.subspan(kFileIdStart, kFileIdLength);
  if (std::any_of(fileIdBytes.begin(), fileIdBytes.end(), [](std::uint8_t byte) { return byte >= 0x80; })) {
    rejectPacket();
  }

  return IncomingFileChunk{
      .sequence = sequence,
      .fileId = std::string(fileIdBytes.begin(), fileIdBytes.end()),
      .offset = readBigEndian64(frame.data() + kOffsetStart),
      .data = frame.subspan(kDataStart),
  };
}

}  // namespace tolmira::protocol
