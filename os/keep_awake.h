#pragma once
// Keeps the desktop from idling (screen saver, screen lock, sleep) while an
// activity runs.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolmira::os {

class KeepAwake {
 public:
  // The running activity; destroying it ends it.
  class Activity {
   public:
    virtual ~Activity() = default;
  };
  virtual ~KeepAwake() = default;
  // Main thread; never blocks on the desktop.
  virtual std::unique_ptr<Activity> begin(const std::string& reason) = 0;
};

// The freedesktop ScreenSaver inhibit on the session bus where a desktop
// offers it; otherwise activities do nothing.
std::unique_ptr<KeepAwake> makeScreenSaverKeepAwake();

// logind's "idle:sleep" block inhibitor on the system bus (the returned
// descriptor is held while the activity runs), so the machine neither
// suspends nor counts as idle; without logind activities do nothing.
std::unique_ptr<KeepAwake> makeLogindKeepAwake();

// Both of the above: what every Linux desktop shares.
std::unique_ptr<KeepAwake> makeDBusKeepAwake();

// The X server's own screen saver suspended and its display power saving
// (DPMS) switched off while an activity runs, on the display named by
// $DISPLAY; restored when the last activity ends. Power saving that was on
// is recorded in `stateFile` first, so that a program that crashed during an
// activity switches it back on at its next start (when this is made).
std::unique_ptr<KeepAwake> makeX11KeepAwake(const std::filesystem::path& stateFile);
// "$XDG_CONFIG_HOME/tolmira-support/x11-power-saving-off"
std::filesystem::path defaultX11KeepAwakeStateFile();

// Runs every one of `parts` for each activity.
std::unique_ptr<KeepAwake> combineKeepAwake(std::vector<std::unique_ptr<KeepAwake>> parts);

}  // namespace tolmira::os
