#pragma once

#include <stdexcept>
#include <string>

namespace tolmira {

// An operation called in a state that does not allow it, such as sending
// without an open relay connection. Text form: "Bad state: " + message.
class StateError : public std::runtime_error {
 public:
  explicit StateError(const std::string& message) : std::runtime_error("Bad state: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

inline constexpr const char* kRelayNotConnected = "relay is not connected";

}  // namespace tolmira
