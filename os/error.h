#pragma once
// An operating-system service's failure: the area it comes from (a reverse-
// domain name), a small code and a description meant for people. The host
// passes these on unchanged as the messages and details of its replies.

#include <cstdint>
#include <string>

namespace tolmira::os {

struct Error {
  std::string domain;
  std::int64_t code = 0;
  std::string description;

  bool operator==(const Error&) const = default;
};

}  // namespace tolmira::os
