#pragma once
// The application delegate's work: the start-up command check that ends the
// process before any window exists, the run mode once launching has
// finished, and whether closing the last window quits.

#include <QObject>
#include <optional>
#include <ostream>

#include "host/unattended/unattended_access.h"

namespace tolmira::host {

class AppDelegate {
 public:
  AppDelegate(UnattendedAccess& unattendedAccess, std::ostream& error)
      : unattendedAccess_(unattendedAccess), error_(error) {}

  // Runs a management command, or refuses an unattended launch that is not
  // authorized; returns the status the process must end with now (0 or 1 for
  // a command, 2 for a refused launch), or nothing to go on starting. Needs
  // no display and no Qt application.
  std::optional<int> startUpCheck();

  // The window stays invisible in unattended runs (and management commands,
  // which never get this far).
  bool keepsWindowInvisible() const;

  // Once the application object exists: an authorized unattended run keeps
  // running without windows and, on a later turn, takes every window off the
  // screen; an interactive run quits when its last window closes.
  void applicationDidFinishLaunching();

  bool applicationShouldTerminateAfterLastWindowClosed() const { return !unattendedAccess_.authorizedRun(); }

 private:
  UnattendedAccess& unattendedAccess_;
  std::ostream& error_;
  QObject connections_;  // what the delegate connected goes with it
};

}  // namespace tolmira::host
