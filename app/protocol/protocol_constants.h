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

// Byte limits of text on the wire, counted on the UTF-8 encoding and
// inclusive: the envelope's two identifying strings, the enrollment's ticket,
// a chat line, clipboard text and a file name.
inline constexpr std::size_t kMaxMessageTypeBytes = 64;
inline constexpr std::size_t kMaxSessionIdBytes = 128;
inline constexpr std::size_t kMaxTicketBytes = 4096;
inline constexpr std::size_t kMaxChatBytes = 16384;
inline constexpr std::size_t kMaxClipboardTextBytes = 65536;
inline constexpr std::size_t kMaxFileNameBytes = 240;

// Files travel in both directions from 1 byte to 1 GiB.
inline constexpr std::int64_t kMaxFileBytes = 1073741824;

// The largest WebSocket message accepted from the gateway, text or binary.
// The largest legal one is far smaller (a file chunk packet of 65592 bytes,
// or clipboard text of 64 KiB escaped into JSON); anything bigger is refused
// before it is buffered, like any other broken rule.
inline constexpr std::size_t kMaxIncomingMessageBytes = 16777216;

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
