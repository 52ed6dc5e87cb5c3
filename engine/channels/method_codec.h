#pragma once
// How method calls, replies and events are laid out as Values on the messenger.

#include <optional>
#include <string>

#include "engine/value.h"

namespace engine::method_codec {

Value encodeCall(const std::string& method, Value arguments);
// Returns false when `message` is not a method call.
bool decodeCall(Value message, std::string& method, Value& arguments);

Value encodeSuccess(Value result);
Value encodeError(const std::string& code, const std::string& message, Value details);
Value encodeNotImplemented();

// Returns the result of a success reply; throws PlatformError for an error
// reply, NotImplementedError for "not implemented" and MissingHandlerError
// when nobody answered.
Value decodeReply(std::optional<Value> reply, const std::string& method, const std::string& channel);

}  // namespace engine::method_codec
