#pragma once
// Synthesised input events, shaped after the Mac's: mouse events carry a type
// number, a point in global screen coordinates, a button number and a click
// state; scroll events carry pixel amounts; key events carry a macOS virtual
// key code. Every event carries the modifier flags of the keys held.

#include <cstdint>
#include <memory>
#include <vector>

#include "os/screen_capturer.h"

namespace tolmira::os {

// Event type numbers.
namespace input_type {
inline constexpr int kLeftMouseDown = 1;
inline constexpr int kLeftMouseUp = 2;
inline constexpr int kRightMouseDown = 3;
inline constexpr int kRightMouseUp = 4;
inline constexpr int kMouseMoved = 5;
inline constexpr int kLeftMouseDragged = 6;
inline constexpr int kRightMouseDragged = 7;
inline constexpr int kKeyDown = 10;
inline constexpr int kKeyUp = 11;
inline constexpr int kScrollWheel = 22;
inline constexpr int kOtherMouseDown = 25;
inline constexpr int kOtherMouseUp = 26;
inline constexpr int kOtherMouseDragged = 27;
}  // namespace input_type

// Mouse button numbers.
inline constexpr int kMouseButtonLeft = 0;
inline constexpr int kMouseButtonRight = 1;
inline constexpr int kMouseButtonCenter = 2;

// Modifier flag bits.
namespace input_flag {
inline constexpr std::uint64_t kShift = 0x20000;
inline constexpr std::uint64_t kControl = 0x40000;
inline constexpr std::uint64_t kAlternate = 0x80000;
inline constexpr std::uint64_t kCommand = 0x100000;
}  // namespace input_flag

struct InputEvent {
  int type = 0;
  double x = 0;  // mouse events
  double y = 0;
  int mouseButton = kMouseButtonLeft;
  std::int64_t clickState = 0;  // mouse events; 0 when not set
  int keyCode = 0;              // key events: macOS virtual key code
  // Scroll events, in pixels: positive turns the wheel away from the user
  // (towards the top of the document) and, sideways, towards the left.
  std::int32_t wheelVertical = 0;
  std::int32_t wheelHorizontal = 0;
  std::uint64_t flags = 0;
  bool operator==(const InputEvent&) const = default;
};

class InputPoster {
 public:
  virtual ~InputPoster() = default;
  // Posts one event to the desktop; a post the desktop refuses is dropped.
  virtual void post(const InputEvent& event) = 0;

  // A display server that stops answering must not stop the program: each of
  // the waits below is short and bounded, and a record is sent whole or not
  // at all.
  //
  // Waits briefly for the desktop to take everything posted before; false
  // while it still has not (send nothing new then).
  virtual bool caughtUp() { return true; }
  // Sends what was posted and waits briefly until the desktop has taken it
  // (one round trip); false when it did not answer in time. What was sent
  // still takes effect once the desktop wakes up.
  virtual bool finish() { return true; }
  // Releases every key and button the desktop reports held, whoever pressed
  // them: a run that crashed or was killed leaves its keys down, and the
  // desktop keeps them down.
  virtual void releaseHeld() {}
  // The desktop's displays as of the last finish() or releaseHeld(), so that
  // aiming the pointer costs no extra wait; null when this poster does not
  // follow them.
  virtual const std::vector<DisplayInfo>* displays() const { return nullptr; }
};

// XTest on the display named by $DISPLAY. Keys are placed by position: each
// macOS key code names a physical key, whose X key code the customer's own
// layout turns into characters. Command acts as the desktop's Control (so
// Command+C copies), and Control as the Super key.
std::unique_ptr<InputPoster> makeXTestInputPoster();

}  // namespace tolmira::os
