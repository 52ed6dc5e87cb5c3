#pragma once
// The customer's name, remembered between runs so a returning customer does
// not type it again.

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/async/task.h"

namespace tolmira {

// The form every customer name takes before it is stored, shown or sent:
// control characters and runs of white space become one space, the ends are
// trimmed, and at most 80 UTF-16 code units are kept (never half of a
// surrogate pair). Invalid UTF-8 turns into replacement characters.
std::string normalizeCustomerName(std::string_view text);

inline constexpr std::size_t kCustomerNameMaxUnits = 80;

// An argument a caller should never have passed. Text form:
// "Invalid argument(s): " + message.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const std::string& message)
      : std::invalid_argument("Invalid argument(s): " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

class CustomerNameStore {
 public:
  virtual ~CustomerNameStore() = default;
  // The stored name, normalized; empty when none is stored.
  virtual engine::Task<std::string> load() = 0;
  // Stores the normalized name; an empty one fails with ArgumentError
  // "Enter your name before starting support.".
  virtual engine::Task<void> save(std::string name) = 0;
};

}  // namespace tolmira
