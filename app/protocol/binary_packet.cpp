#include "app/protocol/binary_packet.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "app/protocol/big_endian.h"
#include "app/protocol/file_id.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {
namespace {

using PacketHeader = std::array<std::uint8_t, kPacketHeaderBytes>;

void checkPacket(PacketKind kind, std::size_t payloadBytes, std::int64_t sequence) {
  if (sequence < 0) throw ProtocolException("sequence cannot be negative");
  if (kind == PacketKind::videoFrame && payloadBytes > kMaxVideoFrameBytes) {
    throw ProtocolException("video frame exceeds 16777216 bytes");
  }
  if (kind == PacketKind::fileChunk && payloadBytes > kMaxFileChunkPayload) {
    throw ProtocolException("file packet exceeds its maximum size");
  }
}

PacketHeader packetHeader(PacketKind kind, std::int64_t sequence) {
  PacketHeader header{};  // reserved bytes stay 0
  for (std::size_t i = 0; i < kPacketMagic.size(); ++i) header[i] = static_cast<std::uint8_t>(kPacketMagic[i]);
  header[4] = kPacketVersion;
  header[5] = code(kind);
  writeBigEndian64(header.data() + 8, static_cast<std::uint64_t>(sequence));
  return header;
}

using ByteParts = std::initializer_list<std::span<const std::uint8_t>>;

// reserve() and then appending gives one allocation at the final size and one
// copy per part; sizing the vector up front would first zero-fill megabytes
// of video only to overwrite them.
std::vector<std::uint8_t> concatenate(ByteParts parts) {
  std::size_t size = 0;
  for (const auto part : parts) size += part.size();
  std::vector<std::uint8_t> packet;
  packet.reserve(size);
  for (const auto part : parts) packet.insert(packet.end(), part.begin(), part.end());
  return packet;
}

}  // namespace

std::vector<std::uint8_t> encodeBinaryPacket(PacketKind kind, std::span<const std::uint8_t> payload,
                                             std::int64_t sequence) {
  checkPacket(kind, payload.size(), sequence);
  const PacketHeader header = packetHeader(kind, sequence);
  return concatenate({header, payload});
}

std::vector<std::uint8_t> encodeFileChunkPacket(std::string_view fileId, std::int64_t offset,
                                                std::span<const std::uint8_t> data, std::int64_t sequence) {
  if (!isValidFileId(fileId)) throw ProtocolException("file ID is invalid");
  if (offset < 0) throw ProtocolException("file offset cannot be negative");
  if (data.empty() || data.size() > kMaxFileChunkData) {
    throw ProtocolException("file chunk must contain 1 to 65536 bytes");
  }
  checkPacket(PacketKind::fileChunk, kFileChunkHeaderBytes + data.size(), sequence);

  std::array<std::uint8_t, kFileChunkHeaderBytes> chunkHeader{};
  for (std::size_t i = 0; i < kFileIdLength; ++i) chunkHeader[i] = static_cast<std::uint8_t>(fileId[i]);
  writeBigEndian64(chunkHeader.data() + kFileIdLength, static_cast<std::uint64_t>(offset));
  const PacketHeader header = packetHeader(PacketKind::fileChunk, sequence);
  return concatenate({header, chunkHeader, data});
}

}  // namespace tolmira::protocol
