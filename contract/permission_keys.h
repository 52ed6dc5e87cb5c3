#pragma once
// Keys of the "permissions" and "requestPermissions" replies, both booleans.

namespace tolmira::contract::permission {

inline constexpr const char* kScreenRecording = "screenRecording";  // the process may capture the screen
inline constexpr const char* kAccessibility = "accessibility";      // the process may post input events

}  // namespace tolmira::contract::permission
