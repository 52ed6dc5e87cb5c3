#include <xcb/randr.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "os/input_poster.h"
#include "os/linux/mac_key_positions.h"
#include "os/linux/wheel_notches.h"
#include "os/x11/x11_bounded_wait.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace {

using x11::Awaited;
using x11::awaitReply;
using x11::Clock;

// How long the main thread may wait for the X server at a time: a frame or
// three. A server that takes longer is treated as stalled for this record.
constexpr auto kAnswerLimit = std::chrono::milliseconds(50);

// X wheel buttons: 4 up, 5 down, 6 left, 7 right; one press is one notch.
constexpr std::uint8_t kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;
constexpr int kPointerButtons = 5;
constexpr int kFirstKeycode = 8;

std::uint8_t xButton(int mouseButton) {
  switch (mouseButton) {
    case kMouseButtonRight:
      return 3;
    case kMouseButtonCenter:
      return 2;
    default:
      return 1;
  }
}

class XTestInputPoster final : public InputPoster {
 public:
  void post(const InputEvent& event) override {
    if (!reconnect()) return;
    switch (event.type) {
      case input_type::kMouseMoved:
      case input_type::kLeftMouseDragged:
      case input_type::kRightMouseDragged:
      case input_type::kOtherMouseDragged:
        moveTo(event.x, event.y);
        break;
      case input_type::kLeftMouseDown:
      case input_type::kRightMouseDown:
      case input_type::kOtherMouseDown:
        moveTo(event.x, event.y);
        fake(XCB_BUTTON_PRESS, xButton(event.mouseButton));
        break;
      case input_type::kLeftMouseUp:
      case input_type::kRightMouseUp:
      case input_type::kOtherMouseUp:
        moveTo(event.x, event.y);
        fake(XCB_BUTTON_RELEASE, xButton(event.mouseButton));
        break;
      case input_type::kScrollWheel:
        turnWheel(vertical_.notches(event.wheelVertical), kWheelUp, kWheelDown);
        turnWheel(horizontal_.notches(event.wheelHorizontal), kWheelLeft, kWheelRight);
        break;
      case input_type::kKeyDown:
      case input_type::kKeyUp:
        if (auto evdev = evdevCodeForMacKey(event.keyCode)) {
          fake(event.type == input_type::kKeyDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
               std::uint8_t(*evdev + kEvdevToXKeycode));
        }
        break;
      default:
        return;
    }
    // Modifier flags need no work here: the modifier keys were pressed
    // through their own key events, and the server tracks them.
  }

  bool caughtUp() override {
    if (!pending_ || !connection_) return true;
    return collect(Clock::now() + kAnswerLimit);
  }

  // The round trip asks for the monitors, so that the next pointer record
  // aims with a fresh layout at no extra cost.
  bool finish() override {
    if (!connection_ || connection_->broken()) return true;
    const Clock::time_point deadline = Clock::now() + kAnswerLimit;
    xcb_flush(connection_->get());
    if (pending_ && !collect(deadline)) return false;
    pending_ = askForMonitors();
    xcb_flush(connection_->get());
    return collect(deadline);
  }

  void releaseHeld() override {
    if (!reconnect() || !caughtUp()) return;
    xcb_connection_t* c = connection_->get();
    const Clock::time_point deadline = Clock::now() + kAnswerLimit;
    const unsigned int keymap = xcb_query_keymap(c).sequence;
    const unsigned int pointer = xcb_query_pointer(c, connection_->root()).sequence;
    xcb_flush(c);
    Awaited keys = awaitReply(c, keymap, deadline);
    Awaited buttons = awaitReply(c, pointer, deadline);
    if (!keys.answered || !buttons.answered) {
      // Stalled: leave the answers to arrive later, and act on nothing.
      if (!keys.answered) xcb_discard_reply(c, keymap);
      if (!buttons.answered) xcb_discard_reply(c, pointer);
      return;
    }
    if (const auto* held = static_cast<const xcb_query_keymap_reply_t*>(keys.reply.get())) {
      for (int keycode = kFirstKeycode; keycode < 256; ++keycode) {
        if (held->keys[keycode / 8] & (1u << (keycode % 8))) fake(XCB_KEY_RELEASE, std::uint8_t(keycode));
      }
    }
    if (const auto* where = static_cast<const xcb_query_pointer_reply_t*>(buttons.reply.get())) {
      for (int button = 1; button <= kPointerButtons; ++button) {
        if (where->mask & (XCB_BUTTON_MASK_1 << (button - 1))) fake(XCB_BUTTON_RELEASE, std::uint8_t(button));
      }
    }
    finish();
  }

  const std::vector<DisplayInfo>* displays() const override { return displays_ ? &*displays_ : nullptr; }

 private:
  bool reconnect() {
    if (connection_ && !connection_->broken()) return true;
    pending_.reset();
    displays_.reset();
    connection_ = x11::Connection::open();
    if (connection_ && !connection_->extension(&xcb_test_id)) connection_.reset();
    if (!connection_) return false;
    randr_ = false;
    if (connection_->extension(&xcb_randr_id)) {
      xcb_connection_t* c = connection_->get();
      const unsigned int asked = xcb_randr_query_version(c, 1, 5).sequence;
      xcb_flush(c);
      Awaited version = awaitReply(c, asked, Clock::now() + kAnswerLimit);
      if (!version.answered) xcb_discard_reply(c, asked);
      const auto* v = static_cast<const xcb_randr_query_version_reply_t*>(version.reply.get());
      randr_ = v && (v->major_version > 1 || v->minor_version >= 5);
    }
    return true;
  }

  unsigned int askForMonitors() {
    xcb_connection_t* c = connection_->get();
    if (randr_) return xcb_randr_get_monitors(c, connection_->root(), 1).sequence;
    return xcb_get_input_focus(c).sequence;
  }

  // Takes the answer to the outstanding round trip if it comes in time.
  bool collect(Clock::time_point deadline) {
    Awaited answer = awaitReply(connection_->get(), *pending_, deadline);
    if (!answer.answered) return false;
    pending_.reset();
    if (connection_->broken()) return true;
    displays_ =
        x11::displaysFrom(randr_ ? static_cast<const xcb_randr_get_monitors_reply_t*>(answer.reply.get()) : nullptr,
                          *connection_->screen());
    return true;
  }

  void moveTo(double x, double y) {
    const auto clampToInt16 = [](double v) { return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L)); };
    xcb_test_fake_input(connection_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_->root(),
                        clampToInt16(x), clampToInt16(y), 0);
  }

  void fake(std::uint8_t type, std::uint8_t detail) {
    xcb_test_fake_input(connection_->get(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  void turnWheel(int notches, std::uint8_t positiveButton, std::uint8_t negativeButton) {
    const std::uint8_t button = notches > 0 ? positiveButton : negativeButton;
    for (int i = 0; i < std::abs(notches); ++i) {
      fake(XCB_BUTTON_PRESS, button);
      fake(XCB_BUTTON_RELEASE, button);
    }
  }

  std::unique_ptr<x11::Connection> connection_;
  bool randr_ = false;
  // The round trip that is still out (the server has not answered yet).
  std::optional<unsigned int> pending_;
  std::optional<std::vector<DisplayInfo>> displays_;
  WheelNotches vertical_;
  WheelNotches horizontal_;
};

}  // namespace

std::unique_ptr<InputPoster> makeXTestInputPoster() { return std::make_unique<XTestInputPoster>(); }

}  // namespace tolmira::os
