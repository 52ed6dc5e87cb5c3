#pragma once
// Turns any failure into the one line the customer reads.

#include <exception>
#include <string>

namespace tolmira {

// First match wins:
// 1. a host error reply with a message: that message, trimmed;
// 2. otherwise the error's text form without its leading kind ("Kind: ");
// 3. an HTTP error naming status 404: the missing relay route;
// 4. a socket or TLS handshake error: the gateway cannot be reached;
// 5. what is left, when at most 180 characters long;
// 6. otherwise a general "could not start".
std::string friendlyErrorText(std::exception_ptr error);

inline constexpr std::size_t kFriendlyErrorMaxCharacters = 180;

}  // namespace tolmira
