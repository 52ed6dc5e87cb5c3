#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "os/input_poster.h"
#include "os/linux/mac_key_positions.h"
#include "os/linux/wheel_notches.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace {

// X wheel buttons: 4 up, 5 down, 6 left, 7 right; one press is one notch.
constexpr std::uint8_t kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;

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
    // One round trip: the event has taken effect when post returns, so the
    // next record (and whoever reads the pointer back) sees it.
    xcb_connection_t* c = connection_->get();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

 private:
  bool reconnect() {
    if (connection_ && !connection_->broken()) return true;
    connection_ = x11::Connection::open();
    if (connection_ && !connection_->extension(&xcb_test_id)) connection_.reset();
    return connection_ != nullptr;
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
  WheelNotches vertical_;
  WheelNotches horizontal_;
};

}  // namespace

std::unique_ptr<InputPoster> makeXTestInputPoster() { return std::make_unique<XTestInputPoster>(); }

}  // namespace tolmira::os
