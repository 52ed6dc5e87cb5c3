#pragma once
// Encoders of the binary packets sent to the gateway: a 16-byte header
// ("TLSP", version, kind, two reserved bytes, big-endian sequence) followed by
// the payload.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/protocol/packet_kind.h"

namespace tolmira::protocol {

// The header followed by `payload`. ProtocolException, checked in this order:
// "sequence cannot be negative", "video frame exceeds 16777216 bytes",
// "file packet exceeds its maximum size".
std::vector<std::uint8_t> encodeBinaryPacket(PacketKind kind, std::span<const std::uint8_t> payload,
                                             std::int64_t sequence);

// A file chunk packet: the header, the 32-character file id, the big-endian
// offset and the data. ProtocolException, checked in this order:
// "file ID is invalid", "file offset cannot be negative",
// "file chunk must contain 1 to 65536 bytes", then the checks of
// encodeBinaryPacket.
std::vector<std::uint8_t> encodeFileChunkPacket(std::string_view fileId, std::int64_t offset,
                                                std::span<const std::uint8_t> data, std::int64_t sequence);

}  // namespace tolmira::protocol
