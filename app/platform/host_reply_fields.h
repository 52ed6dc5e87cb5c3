#pragma once
// Reading the host's reply maps: a missing key or a null value takes the
// default, a value of another type fails with HostReplyTypeError.

#include <string>

#include "engine/value.h"

namespace tolmira::host_reply {

// A null reply counts as an empty map; anything else but a map is a type error.
engine::ValueMap asMap(engine::Value reply, const char* method);

std::string stringOr(const engine::ValueMap& map, const char* key, const std::string& fallback);
bool boolOr(const engine::ValueMap& map, const char* key, bool fallback);

}  // namespace tolmira::host_reply
