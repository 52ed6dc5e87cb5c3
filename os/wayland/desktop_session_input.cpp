#include "os/wayland/desktop_session_input.h"

#include "os/linux/mac_key_positions.h"
#include "os/linux/wheel_notches.h"

namespace tolmira::os::wayland {
namespace {

// Linux input button codes.
constexpr int kButtonLeft = 0x110;
constexpr int kButtonRight = 0x111;
constexpr int kButtonMiddle = 0x112;

// Input goes to the running stream's session, in that monitor's own pixels;
// without one it is dropped.
class DesktopSessionInputPoster final : public InputPoster {
 public:
  explicit DesktopSessionInputPoster(std::shared_ptr<ActiveSession> active) : active_(std::move(active)) {}

  void post(const InputEvent& event) override {
    std::shared_ptr<DesktopSession> session = active_->get();
    if (!session) return;
    const ScreenRect& bounds = session->display().bounds;
    const double x = event.x - bounds.x, y = event.y - bounds.y;
    switch (event.type) {
      case input_type::kMouseMoved:
      case input_type::kLeftMouseDragged:
      case input_type::kRightMouseDragged:
      case input_type::kOtherMouseDragged:
        session->movePointer(x, y);
        break;
      case input_type::kLeftMouseDown:
      case input_type::kRightMouseDown:
      case input_type::kOtherMouseDown:
        session->movePointer(x, y);
        session->pressButton(buttonCode(event.mouseButton), true);
        break;
      case input_type::kLeftMouseUp:
      case input_type::kRightMouseUp:
      case input_type::kOtherMouseUp:
        session->movePointer(x, y);
        session->pressButton(buttonCode(event.mouseButton), false);
        break;
      case input_type::kScrollWheel:
        // Positive pixels turn the wheel away from the user and to the left;
        // the compositor's steps go down and to the right.
        if (const int notches = vertical_.notches(event.wheelVertical)) session->turnWheel(false, -notches);
        if (const int notches = horizontal_.notches(event.wheelHorizontal)) session->turnWheel(true, -notches);
        break;
      case input_type::kKeyDown:
      case input_type::kKeyUp:
        if (auto evdev = evdevCodeForMacKey(event.keyCode)) {
          session->pressKey(*evdev, event.type == input_type::kKeyDown);
        }
        break;
      default:
        break;
    }
  }

 private:
  static int buttonCode(int mouseButton) {
    if (mouseButton == kMouseButtonRight) return kButtonRight;
    if (mouseButton == kMouseButtonCenter) return kButtonMiddle;
    return kButtonLeft;
  }

  const std::shared_ptr<ActiveSession> active_;
  WheelNotches vertical_;
  WheelNotches horizontal_;
};

}  // namespace

std::unique_ptr<InputPoster> makeDesktopSessionInputPoster(std::shared_ptr<ActiveSession> active) {
  return std::make_unique<DesktopSessionInputPoster>(std::move(active));
}

}  // namespace tolmira::os::wayland
