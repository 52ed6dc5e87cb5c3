#pragma once
// Keys of the "capabilities" reply. The host always sends all seven; the app
// library reads the ones it needs and falls back to defaults for the others.

namespace tolmira::contract::capability {

inline constexpr const char* kPlatform = "platform";              // string
inline constexpr const char* kDeviceName = "deviceName";          // string, never empty
inline constexpr const char* kScreenShare = "screenShare";        // bool
inline constexpr const char* kRemoteControl = "remoteControl";    // bool
inline constexpr const char* kVideoH264 = "videoH264";            // bool
inline constexpr const char* kUnattended = "unattended";          // bool: this run is the authorized unattended agent
inline constexpr const char* kUnattendedName = "unattendedName";  // string, empty when none is stored

// The host's answers for the platform and for a computer without a usable name.
inline constexpr const char* kPlatformName = "macos";
inline constexpr const char* kFallbackDeviceName = "Mac";

}  // namespace tolmira::contract::capability
