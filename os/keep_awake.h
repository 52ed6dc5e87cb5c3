#pragma once
// Keeps the desktop from idling (screen saver, screen lock, sleep) while an
// activity runs.

#include <memory>
#include <string>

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
std::unique_ptr<KeepAwake> makeDBusKeepAwake();

}  // namespace tolmira::os
