#pragma once
// Keep-awake on an X server: the server's own screen saver suspended and
// display power saving (DPMS) switched off while activities run. The X
// requests sit behind a small session interface, so the bookkeeping (one
// suspension for overlapping activities, the record that lets a later run
// undo what a crashed one left) is tested without a server that has DPMS.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "os/keep_awake.h"

namespace tolmira::os::x11 {

// One connection to the display. The screen saver's suspension lasts while
// the connection is open, and the server ends it by itself when the program
// dies; power saving is the server's setting and outlives the program.
class PowerSession {
 public:
  virtual ~PowerSession() = default;
  virtual void suspendScreenSaver(bool suspend) = 0;
  // Whether power saving is on; nothing without the DPMS extension.
  virtual std::optional<bool> powerSaving() = 0;
  virtual void setPowerSaving(bool on) = 0;
  // Returns once the server has handled every request sent.
  virtual void sync() = 0;
};

// Opens a session on the display, or nothing when it cannot be reached.
using PowerSessionOpener = std::function<std::unique_ptr<PowerSession>()>;

// `display` names the display in the record, `processId` the run that wrote
// it; a record is undone only for this display and once its run has ended.
std::unique_ptr<KeepAwake> makeKeepAwake(const std::filesystem::path& stateFile, PowerSessionOpener open,
                                         std::string display, long processId);

// The xcb session on $DISPLAY.
std::unique_ptr<PowerSession> openXcbPowerSession();

}  // namespace tolmira::os::x11
