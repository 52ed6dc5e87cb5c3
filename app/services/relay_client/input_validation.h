#pragma once
// Checks of the technician's remote input and of the pointer position the
// client reports back.

#include "app/protocol/json.h"

namespace tolmira {

// The "input" payload unchanged (members the action does not use pass
// through unchecked) once its action and that action's members are valid.
// Fails with ProtocolException "unsupported input action", "invalid pointer
// coordinates", "invalid pointer button or click count", "invalid scroll
// amount" or "invalid key code", checked in that order.
protocol::Json validatedInput(const protocol::Json& payload);

// Fails with ProtocolException "cursor position is invalid" unless both
// fractions are finite and within 0 to 1.
void checkCursorPosition(double x, double y);

}  // namespace tolmira
