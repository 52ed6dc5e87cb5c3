#pragma once
// Keys of the "permissions" and "requestPermissions" replies, all booleans.

namespace tolmira::contract::permission {

inline constexpr const char* kScreenRecording = "screenRecording";  // the process may capture the screen
inline constexpr const char* kAccessibility = "accessibility";      // the process may post input events
// Present (true) only where the desktop asks the user in a share dialog of
// its own, so a refusal can point there rather than to the system settings.
inline constexpr const char* kAskedInDialog = "askedInDialog";

}  // namespace tolmira::contract::permission
