#pragma once
// The three ways a channel call can fail on the caller's side. `what()` is
// each kind's fixed text form.

#include <stdexcept>
#include <string>

#include "engine/value.h"

namespace engine {

// The other side answered with an error reply.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, std::string message, Value details = {})
      : std::runtime_error("PlatformException(" + code + ", " + message + ", " + details.debugString() + ")"),
        code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)) {}
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const Value& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  Value details_;
};

// Nothing is registered on the channel, so nobody answered.
class MissingHandlerError : public std::runtime_error {
 public:
  MissingHandlerError(const std::string& method, const std::string& channel)
      : std::runtime_error("MissingPluginException(No implementation found for method " + method + " on channel " +
                           channel + ")") {}
};

// A handler exists but does not know the method.
class NotImplementedError : public std::runtime_error {
 public:
  NotImplementedError(const std::string& method, const std::string& channel)
      : std::runtime_error("NotImplementedException(method " + method + " is not implemented on channel " + channel +
                           ")") {}
};

}  // namespace engine
