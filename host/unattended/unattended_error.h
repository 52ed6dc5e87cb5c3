#pragma once
// The failures unattended access raises itself. Failures of the file system,
// the settings store or a helper program pass through as their own types;
// every one of them carries one sentence for the person at the terminal.

#include <stdexcept>
#include <string>

namespace tolmira::host {

class UnattendedError : public std::runtime_error {
 public:
  static constexpr const char* kDomain = "com.tolmira.support.unattended";
  static constexpr int kCode = 1;
  explicit UnattendedError(const std::string& description) : std::runtime_error(description) {}
  const char* domain() const { return kDomain; }
  int code() const { return kCode; }
};

}  // namespace tolmira::host
