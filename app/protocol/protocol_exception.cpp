#include "app/protocol/protocol_exception.h"

#include <utility>

namespace tolmira::protocol {

ProtocolException::ProtocolException(std::string message)
    : std::runtime_error("ProtocolException: " + message), message_(std::move(message)) {}

}  // namespace tolmira::protocol
