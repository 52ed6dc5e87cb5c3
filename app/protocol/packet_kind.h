#pragma once

#include <cstdint>

namespace tolmira::protocol {

// What a binary packet carries; the value is the kind byte on the wire.
enum class PacketKind : std::uint8_t {
  videoFrame = 1,  // client to gateway only
  fileChunk = 2,   // both directions
};

constexpr std::uint8_t code(PacketKind kind) { return static_cast<std::uint8_t>(kind); }

}  // namespace tolmira::protocol
