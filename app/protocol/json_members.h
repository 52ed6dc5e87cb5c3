#pragma once
// Readers for required string members of a received JSON object. The
// enrollment response is read with them too.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// Member `key` of `map` when it is a non-empty string (nothing is trimmed);
// otherwise ProtocolException "<key> is required".
std::string _string(const Json& map, std::string_view key);

// As _string, and the value's UTF-8 encoding must not exceed `byteLimit`
// bytes; otherwise ProtocolException "<key> is too long".
std::string _boundedString(const Json& map, std::string_view key, std::size_t byteLimit);

}  // namespace tolmira::protocol
