#pragma once
// The texts of the support screen's card and status line and of the
// session's own states, as the customer reads them. The chat and files
// panel keeps its texts beside its code (chat_panel.cpp, chat_and_files.cpp),
// and a lost connection's texts live with the relay client (relay_texts.h).
// The ellipsis is always the single character U+2026.

#include "app/services/relay_client/relay_texts.h"

namespace tolmira::support_text {

// Status line
inline constexpr const char* kDisconnected = "Disconnected. Your desktop is not being shared.";
inline constexpr const char* kEnterName = "Enter your name before starting support.";
inline constexpr const char* kCheckingPermissions = "Saving your name and checking permissions…";
inline constexpr const char* kCreatingSession = "Creating a private support session…";
inline constexpr const char* kWaiting = "Waiting for a Tolmira technician. Stop support ends access at any time.";
inline constexpr const char* kTechnicianConnected = "A Tolmira technician is connected.";
inline constexpr const char* kStartingScreenSharing = "A Tolmira technician is connected. Starting screen sharing…";
inline constexpr const char* kScreenSharingPaused = "Screen sharing paused. Reconnecting…";
inline constexpr const char* kComputerDetailsUnavailable =
    "Computer details are unavailable. Start support to try again.";
inline constexpr const char* kUnattendedStarting = "Unattended access is starting…";
// The relay client's own words for a lost connection; the session shows the
// same when the relay is lost without a reason.
inline constexpr const char* kConnectionEnded = relay_texts::kConnectionEnded;
inline constexpr const char* kScreenSharingStoppedOnMac = "Screen sharing was stopped on this Mac.";
inline constexpr const char* kCreatingShortcut = "Creating your desktop shortcut…";
inline constexpr const char* kTechnicianPasted = "Your technician pasted clipboard text.";
inline constexpr const char* kSelectionCopied = "Selected text copied to your technician.";
inline constexpr const char* kShortcutCreated =
    "Desktop shortcut created. You can open Tolmira Support from the Desktop or Applications.";

// The technician's status text is shown after this, on a line of its own.
inline constexpr const char* kTechnicianNotePrefix = "Technician: ";

// Failures
inline constexpr const char* kComputerDetailsTimeout =
    "Computer details did not respond. Please try Start support again.";
inline constexpr const char* kPermissionsTimeout =
    "The permission check did not respond. Please try Start support again.";
inline constexpr const char* kAllowScreenRecording = "Allow Screen Recording in System Settings, then try again.";
inline constexpr const char* kAllowAccessibility = "Allow Accessibility in System Settings, then try again.";
// Where the desktop asks in a share dialog of its own (Wayland).
inline constexpr const char* kShareNotAllowedInDialog =
    "Screen sharing was not allowed in the desktop's sharing dialog. Press Start support and choose Share to try "
    "again.";
inline constexpr const char* kControlNotAllowedInDialog =
    "Remote control was not allowed in the desktop's sharing dialog. Press Start support and allow remote "
    "interaction there to try again.";
inline constexpr const char* kRelayRouteMissing = "The support gateway needs its Mac relay route enabled.";
inline constexpr const char* kGatewayUnreachable =
    "Could not reach the secure support gateway. Check your Internet connection and try again.";
inline constexpr const char* kCouldNotStart = "Support could not start. Please try again.";

// Screen
inline constexpr const char* kTagline = "Remote support, made simple.";
inline constexpr const char* kVersion = "CUSTOMER SUPPORT v2.5.3";
inline constexpr const char* kHeading = "Support, with you in control.";
inline constexpr const char* kIntroduction = "Enter your name so your technician can identify you.";
inline constexpr const char* kNameLabel = "YOUR NAME";
inline constexpr const char* kNameHint = "Enter customer name";
inline constexpr const char* kConsentControl = "I authorize Tolmira Support to view and control this computer.";
inline constexpr const char* kConsentView = "I authorize Tolmira Support to view this device.";
inline constexpr const char* kConsentChat = "I authorize a secure chat and file-support session with Tolmira.";
inline constexpr const char* kConsentAccessibleName = "Authorize Tolmira Support";
inline constexpr const char* kEndAccessNote = "Select Stop support or close this app to end access at any time.";
inline constexpr const char* kStartSupport = "Start support";
inline constexpr const char* kStopSupport = "Stop support";
inline constexpr const char* kChatAndFiles = "Chat and files";
inline constexpr const char* kComputerPrefix = "PC: ";
inline constexpr const char* kLoadingComputerName = "Loading computer name…";
inline constexpr const char* kThisComputer = "This computer";
inline constexpr const char* kCreateShortcut = "Create desktop shortcut";
inline constexpr const char* kCreatingShortcutLabel = "Creating shortcut…";

// Capture diagnostics on standard error
inline constexpr const char* kCaptureDiagnosticPrefix = "Tolmira Support capture diagnostic: ";

}  // namespace tolmira::support_text
