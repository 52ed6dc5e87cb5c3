#pragma once
// The customer-facing texts of a lost relay connection.

#include <string>

namespace tolmira::relay_texts {

inline constexpr const char* kConnectionEnded = "The secure connection ended. Please start support again.";
inline constexpr const char* kConnectionFailed = "The secure connection failed. Please start support again.";
inline constexpr const char* kStoppedResponding =
    "The secure connection stopped responding. Please start support again.";
inline constexpr const char* kInvalidSessionData = "The gateway sent invalid session data. Please start support again.";
inline constexpr const char* kInvalidFileData = "The gateway sent invalid file data. Please start support again.";

inline std::string connectionEndedWithCode(int code) {
  return "The secure connection ended (code " + std::to_string(code) + "). Please start support again.";
}

}  // namespace tolmira::relay_texts
