#pragma once
// Turns the technician's input records into synthesised mouse, scroll and
// key events, and can release everything it still holds down. It keeps just
// enough state to make the events look like real hardware: the buttons and
// keys held, the last pointer position and the click count of each held
// button. Modifier flags come from the held keys, never from the technician.
//
// Not thread-safe: the owner calls it on the main thread, one call at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/value.h"
#include "os/desktop_clipboard.h"
#include "os/error.h"
#include "os/input_poster.h"
#include "os/screen_capturer.h"

namespace tolmira::host {

// A record the controller refused; error() is "com.tolmira.support.input",
// code 1, "Invalid remote input.".
class InvalidRemoteInput : public std::runtime_error {
 public:
  InvalidRemoteInput();
  os::Error error() const;
};

// A record the desktop did not take in time (a stalled display server). It
// answers as any refused record; what was sent still arrives once the desktop
// wakes up, and is counted as held.
class RemoteInputTimedOut : public InvalidRemoteInput {};

struct InputPoint {
  double x = 0;
  double y = 0;
  bool operator==(const InputPoint&) const = default;
};

class RemoteInputController {
 public:
  // The bounds of the display input aims at, or nothing when there is none.
  using BoundsProvider = std::function<std::optional<os::ScreenRect>()>;

  // With a desktop clipboard, Command+C and Command+V (nothing else held)
  // copy the selection and paste without the Control keystrokes a terminal
  // would take as an interrupt or ignore.
  RemoteInputController(BoundsProvider bounds, os::InputPoster& poster, os::DesktopClipboard* clipboard = nullptr);

  // Applies one record, or throws InvalidRemoteInput and changes nothing;
  // RemoteInputTimedOut when the desktop was too slow to take it.
  void apply(const engine::ValueMap& event);
  // Ups for every held button, then for every held key; never fails.
  void releaseAll();

  // Normalised coordinates (0 to 1 inclusive) to a point inside `rect`:
  // 0 is the first pixel, 1 the last (width − 1).
  static std::optional<InputPoint> point(double x, double y, const os::ScreenRect& rect);

 private:
  void applyKey(const engine::ValueMap& event, bool down);
  void applyScroll(const engine::ValueMap& event);
  void applyMouse(const engine::ValueMap& event, const std::string& action);
  bool clipboardShortcut(int keyCode, bool down);
  void pasteKeys();
  std::uint64_t flags() const;
  void post(os::InputEvent event);

  BoundsProvider bounds_;
  os::InputPoster& post_;
  os::DesktopClipboard* clipboard_;
  std::set<std::string> buttons_;
  std::set<int> keys_;
  InputPoint lastPoint_;
  std::map<std::string, std::int64_t> clicks_;
  // C or V of a shortcut done through the clipboard: never pressed on the
  // desktop, so their ups are not sent either.
  std::set<int> shortcutKeys_;
};

}  // namespace tolmira::host
