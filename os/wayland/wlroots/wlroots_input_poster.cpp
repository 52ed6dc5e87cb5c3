#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "os/linux/mac_key_positions.h"
#include "os/wayland/wlroots/keyboard_keymap.h"
#include "os/wayland/wlroots/wayland_connection.h"
#include "os/wayland/wlroots/wheel_notches.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace tolmira::os {
namespace {

using wlroots::KeyboardKeymap;
using wlroots::Modifiers;

// Absolute positions travel as whole numbers over an extent; this many
// steps a pixel keep a fractional point where the technician aimed.
constexpr double kStepsPerPixel = 64;
// One wheel notch, in the scroll units libinput reports for a real wheel.
constexpr int kAxisPerNotch = 15;

std::uint32_t evdevButton(int mouseButton) {
  switch (mouseButton) {
    case kMouseButtonRight:
      return BTN_RIGHT;
    case kMouseButtonCenter:
      return BTN_MIDDLE;
    default:
      return BTN_LEFT;
  }
}

std::uint32_t nowMillis() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The keymap of the seat's keyboard, when the seat has one.
std::string seatKeymap(wlroots::Connection& connection) {
  if ((connection.seatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD) == 0) return {};
  struct Reader {
    std::string text;
  } reader;
  static constexpr wl_keyboard_listener kListener = {
      [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
          static_cast<Reader*>(data)->text = wlroots::readKeymap(fd, size);
        } else {
          close(fd);
        }
      },
      [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
      [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
      [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
      [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
      [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
  };
  wl_keyboard* keyboard = wl_seat_get_keyboard(connection.seat());
  wl_keyboard_add_listener(keyboard, &kListener, &reader);
  connection.roundtrip();
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
  return reader.text;
}

class WlrootsInputPoster final : public InputPoster {
 public:
  // The devices are made now, long before the first event: clients bind a
  // seat's keyboard and pointer only once the seat has them, and events sent
  // before that are lost to them (a seat without devices of its own).
  WlrootsInputPoster() { connect(); }

  ~WlrootsInputPoster() override {
    // Nothing stays pressed after we go: what we hold is let go first.
    if (connection_ && !connection_->broken()) {
      for (std::uint32_t button : std::set(buttons_)) pressButton(button, false);
      for (std::uint32_t key : std::set(keys_)) pressKey(key, false);
      connection_->roundtrip();
    }
    dropDevices();
  }

  void post(const InputEvent& event) override {
    if (!connect()) return;
    switch (event.type) {
      case input_type::kMouseMoved:
      case input_type::kLeftMouseDragged:
      case input_type::kRightMouseDragged:
      case input_type::kOtherMouseDragged:
        if (!moveTo(event.x, event.y)) return;
        break;
      case input_type::kLeftMouseDown:
      case input_type::kRightMouseDown:
      case input_type::kOtherMouseDown:
        if (!moveTo(event.x, event.y)) return;
        pressButton(evdevButton(event.mouseButton), true);
        break;
      case input_type::kLeftMouseUp:
      case input_type::kRightMouseUp:
      case input_type::kOtherMouseUp:
        moveTo(event.x, event.y);
        pressButton(evdevButton(event.mouseButton), false);
        break;
      case input_type::kScrollWheel:
        // The wheel turned away from the user scrolls up, and positive
        // sideways amounts scroll left: both are negative on Wayland's axes.
        turnWheel(WL_POINTER_AXIS_VERTICAL_SCROLL, -vertical_.take(event.wheelVertical));
        turnWheel(WL_POINTER_AXIS_HORIZONTAL_SCROLL, -horizontal_.take(event.wheelHorizontal));
        break;
      case input_type::kKeyDown:
      case input_type::kKeyUp:
        if (auto evdev = evdevCodeForMacKey(event.keyCode))
          pressKey(std::uint32_t(*evdev), event.type == input_type::kKeyDown);
        break;
      default:
        return;
    }
    // The modifier flags need no work: the modifier keys came through their
    // own key events, and their state went with them. One round trip, so
    // the event has taken effect when post returns.
    connection_->roundtrip();
  }

 private:
  bool connect() {
    if (connection_ && !connection_->broken()) return true;
    dropDevices();
    connection_ = wlroots::Connection::open();
    if (!connection_ || !connection_->seat() || !connection_->pointerManager() || !connection_->keyboardManager()) {
      connection_.reset();
      return false;
    }
    keymap_ = KeyboardKeymap::compile(seatKeymap(*connection_));
    if (!keymap_ || !announceKeymap()) {
      dropDevices();
      connection_.reset();
      return false;
    }
    pointer_ =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection_->pointerManager(), connection_->seat());
    // What was held on a connection that broke is gone with it.
    buttons_.clear();
    keys_.clear();
    sentModifiers_ = {};
    return connection_->roundtrip();
  }

  bool announceKeymap() {
    keyboard_ =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_->keyboardManager(), connection_->seat());
    const std::string& text = keymap_->text();
    const int fd = memfd_create("tolmira-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (written)
      zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(text.size()));
    close(fd);
    return written;
  }

  void dropDevices() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    pointer_ = nullptr;
    keyboard_ = nullptr;
    keymap_.reset();
  }

  // A point in layout coordinates, as a share of the whole layout.
  bool moveTo(double x, double y) {
    const std::optional<ScreenRect> box = connection_->layoutBox();
    if (!box || box->width < 1 || box->height < 1) return false;
    const auto steps = [](double offset, double extent) {
      const double last = extent * kStepsPerPixel - 1;
      return std::uint32_t(std::clamp(std::round(offset * kStepsPerPixel), 0.0, last));
    };
    const std::uint32_t xExtent = std::uint32_t(box->width * kStepsPerPixel);
    const std::uint32_t yExtent = std::uint32_t(box->height * kStepsPerPixel);
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, nowMillis(), steps(x - box->x, box->width),
                                            steps(y - box->y, box->height), xExtent, yExtent);
    zwlr_virtual_pointer_v1_frame(pointer_);
    return true;
  }

  void pressButton(std::uint32_t button, bool down) {
    zwlr_virtual_pointer_v1_button(pointer_, nowMillis(), button,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (down) {
      buttons_.insert(button);
    } else {
      buttons_.erase(button);
    }
  }

  void turnWheel(std::uint32_t axis, int notches) {
    if (notches == 0) return;
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer_, nowMillis(), axis, wl_fixed_from_int(notches * kAxisPerNotch),
                                          notches);
    zwlr_virtual_pointer_v1_frame(pointer_);
  }

  // The compositor takes modifiers from the keyboard that sends them, not
  // from its keys: the state follows every key and goes out when it changes.
  void pressKey(std::uint32_t evdev, bool down) {
    zwp_virtual_keyboard_v1_key(keyboard_, nowMillis(), evdev,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (down) {
      keys_.insert(evdev);
    } else {
      keys_.erase(evdev);
    }
    const Modifiers now = keymap_->update(evdev, down);
    if (now == sentModifiers_) return;
    zwp_virtual_keyboard_v1_modifiers(keyboard_, now.depressed, now.latched, now.locked, now.group);
    sentModifiers_ = now;
  }

  std::unique_ptr<wlroots::Connection> connection_;
  std::unique_ptr<KeyboardKeymap> keymap_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::set<std::uint32_t> buttons_;
  std::set<std::uint32_t> keys_;
  Modifiers sentModifiers_;
  wlroots::WheelNotches vertical_;
  wlroots::WheelNotches horizontal_;
};

}  // namespace

std::unique_ptr<InputPoster> makeWlrootsInputPoster() { return std::make_unique<WlrootsInputPoster>(); }

}  // namespace tolmira::os
