#pragma once

#include <stdexcept>
#include <string>

namespace tolmira {

// A host reply holding a value of the wrong type where the app library
// expects a map, a string or a boolean. The whole operation fails with it
// rather than guessing. Text form: "TypeError: " + message.
class HostReplyTypeError : public std::runtime_error {
 public:
  explicit HostReplyTypeError(const std::string& message)
      : std::runtime_error("TypeError: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace tolmira
