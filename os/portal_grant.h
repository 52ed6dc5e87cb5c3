#pragma once
// Unattended access on a Wayland desktop whose only way in is the desktop
// portal (KDE Plasma and others): the portal's share dialog is answered once,
// with the person present, and where the portal keeps that permission it
// hands back a restore token. The token opens the next session without the
// dialog, once; each session gives a new one.
//
// The token is a secret: it lets a program share the screen and drive the
// desktop without asking. It lives only in the user's own settings file,
// under kPortalRestoreTokenKey, and is never logged or shown.

#include <string>

namespace tolmira::os {

// The user-defaults key of the token, beside the unattended settings.
inline constexpr const char* kPortalRestoreTokenKey = "unattendedAccessPortalRestoreToken";

struct PortalGrantAnswer {
  enum class Outcome {
    kept,      // allowed, and the portal keeps the permission: `restoreToken` opens the next session
    notKept,   // allowed, but this portal cannot keep the permission
    declined,  // the person said no, or allowed the screen without remote control
    failed,    // no answer: `reason` says why
  };
  Outcome outcome = Outcome::failed;
  std::string restoreToken;
  std::string reason;
};

// Shows the desktop portal's share dialog and waits for the person's answer
// (at most two minutes); the session it opens is closed again at once.
PortalGrantAnswer askPortalToKeepGrant();

}  // namespace tolmira::os
