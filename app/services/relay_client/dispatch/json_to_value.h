#pragma once
// Received JSON turned into the values that events carry.

#include <span>

#include "app/protocol/json.h"
#include "engine/value.h"

namespace tolmira {

// null, booleans, strings, lists and maps map one to one, members in order.
// Integers become 64-bit integers; an unsigned integer beyond that range,
// like every real, becomes a double.
engine::Value jsonToValue(const protocol::Json& json);

// jsonToValue of an object; anything else gives an empty map.
engine::ValueMap jsonObjectToValueMap(const protocol::Json& json);

// jsonObjectToValueMap of only the members named in `keys`, in the object's order.
engine::ValueMap jsonMembersToValueMap(const protocol::Json& json, std::span<const char* const> keys);

}  // namespace tolmira
