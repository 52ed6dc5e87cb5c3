#pragma once
// The JSON value of control messages. The ordered flavour keeps members in the
// order they were written, and nlohmann tells integers from reals, which the
// envelope checks rely on.

#include <nlohmann/json.hpp>

namespace tolmira::protocol {

using Json = nlohmann::ordered_json;

}  // namespace tolmira::protocol
