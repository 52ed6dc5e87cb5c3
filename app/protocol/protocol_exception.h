#pragma once

#include <stdexcept>
#include <string>

namespace tolmira::protocol {

// A violation of the relay protocol, or an argument that would break one of
// its limits. what() is the kind's text form "ProtocolException: <message>",
// which the session splits at the first colon to show the message alone.
class ProtocolException : public std::runtime_error {
 public:
  explicit ProtocolException(std::string message);

  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace tolmira::protocol
