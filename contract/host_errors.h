#pragma once
// Error replies of the host channel (a code, a message and null details), and
// the error domains and codes the host itself creates. The messages are shown
// to the customer as they stand.

namespace tolmira::contract {

// An error reply whose message never changes.
struct ErrorReply {
  const char* code;
  const char* message;
};

namespace error {

// "startCapture", tested in this order: permission to capture the screen
// first, then accessibility; authorization before both.
inline constexpr ErrorReply kConsentRequired{"consent_required", "Local customer authorization is required."};
inline constexpr ErrorReply kScreenRecordingRequired{"screen_recording_required",
                                                     "Allow Screen Recording in System Settings."};
inline constexpr ErrorReply kAccessibilityRequired{"accessibility_required", "Allow Accessibility in System Settings."};
// The start was superseded by "stopCapture" or a newer "startCapture".
inline constexpr ErrorReply kCaptureCancelled{"capture_cancelled", "Support was stopped."};
// Message: the failure's description.
inline constexpr const char* kCaptureFailed = "capture_failed";

// "configureStream" without a capture, or with settings that are not valid.
inline constexpr ErrorReply kBadStreamSettings{"bad_stream_settings", "Invalid picture settings."};
// Message: the failure's description ("Support was stopped." once the capture is gone).
inline constexpr const char* kStreamSettingsFailed = "stream_settings_failed";

// "injectInput" without a capture or without accessibility, tested before the argument.
inline constexpr ErrorReply kInputNotAuthorized{"input_not_authorized",
                                                "Remote input is allowed only during an authorized session."};
// An argument that is not a non-empty map with a string "action".
inline constexpr ErrorReply kBadInputEvent{"bad_input", "Invalid input event."};
// The input controller rejected the event.
inline constexpr ErrorReply kBadRemoteInput{"bad_input", "Invalid remote input."};

// "createDesktopShortcut".
inline constexpr ErrorReply kInstallFirst{"install_first",
                                          "Move Tolmira Support to Applications, open it there, then create the "
                                          "shortcut."};
inline constexpr ErrorReply kDesktopUnavailable{"desktop_unavailable", "The Desktop folder is unavailable."};
// Message: the failure's description.
inline constexpr const char* kShortcutFailed = "shortcut_failed";

}  // namespace error

// The host's own error domains, one per area.
namespace domain {
inline constexpr const char* kCapture = "com.tolmira.support.capture";
inline constexpr const char* kH264 = "com.tolmira.support.h264";
inline constexpr const char* kInput = "com.tolmira.support.input";
inline constexpr const char* kShortcut = "com.tolmira.support.shortcut";
inline constexpr const char* kUnattended = "com.tolmira.support.unattended";
}  // namespace domain

// An error the host creates: it reaches the app library as the message of
// "capture_failed" or "stream_settings_failed", or in a frames error event
// with its domain and code as details.
struct HostError {
  const char* domain;
  int code;
  const char* description;
};

namespace capture_error {
inline constexpr HostError kNoDisplay{domain::kCapture, 1, "No display is available to share."};
inline constexpr HostError kStopped{domain::kCapture, 2, "Support was stopped."};
inline constexpr HostError kStalled{domain::kCapture, 3, "ScreenCaptureKit stopped delivering capture samples."};
}  // namespace capture_error

}  // namespace tolmira::contract
