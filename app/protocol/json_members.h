#pragma once
// Readers for the members of a received JSON object, shared by every payload
// reader and by the enrollment response.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// Member `key` of `object`, or nullptr when `object` is not an object or has
// no such member. A member holding null is returned as it is.
const Json* member(const Json& object, std::string_view key);

// Member `key` when it is a string (of any length), else nullptr.
const std::string* stringMember(const Json& object, std::string_view key);

// `value` when it is a JSON integer that fits a signed 64-bit integer. The
// parser keeps numbers written without fraction or exponent as integers, so
// 30.0 is not one, and neither is 2^63 or more.
std::optional<std::int64_t> int64Value(const Json& value);

// Member `key` of `map` when it is a non-empty string (nothing is trimmed);
// otherwise ProtocolException "<key> is required".
std::string _string(const Json& map, std::string_view key);

// As _string, and the value's UTF-8 encoding must not exceed `byteLimit`
// bytes; otherwise ProtocolException "<key> is too long".
std::string _boundedString(const Json& map, std::string_view key, std::size_t byteLimit);

}  // namespace tolmira::protocol
