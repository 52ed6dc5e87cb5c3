#pragma once
// What the payload readers' fuzz targets share: the input is parsed with the
// relay's own JSON parser, as a received message is, and the payload goes to
// the reader under test. Only ProtocolException may come out of a reader;
// anything else escapes and is reported as a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/protocol/json_text.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira::fuzzing {

inline std::optional<protocol::Json> parsedPayload(const std::uint8_t* data, std::size_t size) {
  try {
    return protocol::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const nlohmann::json::parse_error&) {
    return std::nullopt;
  }
}

// Runs `read` on the payload; true when it accepted it.
template <typename Reader>
bool accepts(Reader&& read) {
  try {
    read();
    return true;
  } catch (const protocol::ProtocolException&) {
    return false;
  }
}

}  // namespace tolmira::fuzzing
