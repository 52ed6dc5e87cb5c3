#pragma once
// Fixed values of the relay wire protocol, shared by the encoders, the checks
// of received data and the relay client.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolmira::protocol {

// Announced at enrollment and in the first control message.
inline constexpr std::string_view kProtocolIdentifier = "Tolmira.Support/2";
// The "v" member of every control envelope.
inline constexpr int kEnvelopeVersion = 2;

// Byte limits of the envelope's two identifying strings (UTF-8, inclusive).
inline constexpr std::size_t kMaxMessageTypeBytes = 64;
inline constexpr std::size_t kMaxSessionIdBytes = 128;

// Binary packet layout.
inline constexpr std::string_view kPacketMagic = "TLSP";
inline constexpr std::uint8_t kPacketVersion = 2;
inline constexpr std::size_t kPacketHeaderBytes = 16;
inline constexpr std::size_t kMaxVideoFrameBytes = 16777216;
inline constexpr std::size_t kFileIdLength = 32;
inline constexpr std::size_t kFileChunkHeaderBytes = 40;  // file id + offset
inline constexpr std::size_t kMaxFileChunkData = 65536;
inline constexpr std::size_t kMaxFileChunkPayload = kFileChunkHeaderBytes + kMaxFileChunkData;

static_assert(kPacketMagic.size() == 4);
static_assert(kMaxFileChunkPayload == 65576);

}  // namespace tolmira::protocol
