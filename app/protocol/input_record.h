#pragma once
// The technician's remote input ("input") and the pointer position the client
// reports back ("cursor.position"). Names and limits are the host channel's
// (contract/input_event_keys.h): the host checks the same record again.

#include "app/protocol/json.h"

namespace tolmira::protocol {

// The "input" payload unchanged (members the action does not use pass
// through unchecked) once its action and that action's members are valid.
// Fails with ProtocolException "unsupported input action", "invalid pointer
// coordinates", "invalid pointer button or click count", "invalid scroll
// amount" or "invalid key code", checked in that order.
Json validatedInput(const Json& payload);

// Fails with ProtocolException "cursor position is invalid" unless both
// fractions are finite and within 0 to 1.
void checkCursorPosition(double x, double y);

}  // namespace tolmira::protocol
