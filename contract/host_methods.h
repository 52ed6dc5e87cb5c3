#pragma once
// The methods of the host channel and the keys of their small arguments.
// A method the host does not know is answered "not implemented", never with
// an error reply. Methods without arguments are sent a null argument.

namespace tolmira::contract {

namespace method {
inline constexpr const char* kCapabilities = "capabilities";
inline constexpr const char* kPermissions = "permissions";
inline constexpr const char* kRequestPermissions = "requestPermissions";
inline constexpr const char* kStartCapture = "startCapture";
inline constexpr const char* kStopCapture = "stopCapture";
inline constexpr const char* kConfigureStream = "configureStream";  // argument: stream_settings_keys.h
inline constexpr const char* kInjectInput = "injectInput";          // argument: input_event_keys.h
inline constexpr const char* kReleaseInput = "releaseInput";
inline constexpr const char* kCreateDesktopShortcut = "createDesktopShortcut";
}  // namespace method

// "startCapture" takes a map of exactly these two booleans, in this order.
// The host reads a missing key or a non-boolean value as false.
namespace start_capture {
inline constexpr const char* kLocallyAuthorized = "locallyAuthorized";
inline constexpr const char* kUnattended = "unattended";
}  // namespace start_capture

}  // namespace tolmira::contract
