#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Raised when an awaited step does not finish within its time limit.
class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(const std::string& message) : std::runtime_error("TimeoutException: " + message) {}
};

}  // namespace engine
