#include <mutex>
#include <ostream>

#include "os/linux/mac_key_positions.h"
#include "os/linux/wheel_notches.h"
#include "os/wayland/mutter_capture_stream.h"
#include "os/wayland/mutter_session.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {
namespace {

// Linux input button codes.
constexpr int kButtonLeft = 0x110;
constexpr int kButtonRight = 0x111;
constexpr int kButtonMiddle = 0x112;

class MutterScreenCapturer final : public ScreenCapturer {
 public:
  MutterScreenCapturer(std::shared_ptr<MutterBus> bus, std::shared_ptr<ActiveSession> active)
      : bus_(std::move(bus)), active_(std::move(active)) {}

  Displays shareableDisplays() override {
    auto monitors = mutterMonitors();
    if (auto* failure = std::get_if<std::string>(&monitors)) {
      return Error{kCaptureErrorDomain, 1, "The desktop's monitors cannot be read: " + *failure + "."};
    }
    std::lock_guard lock(mutex_);
    known_ = std::get<std::vector<MutterMonitor>>(monitors);
    std::vector<DisplayInfo> displays;
    for (const MutterMonitor& monitor : known_) displays.push_back(monitor.display);
    return displays;
  }

  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                   const StreamConfiguration& configuration,
                                                                   std::weak_ptr<StreamOutput> output,
                                                                   SerialQueue& sampleQueue) override {
    std::lock_guard lock(mutex_);
    for (const MutterMonitor& monitor : known_) {
      if (monitor.display.id != display.id) continue;
      MutterMonitor recorded = monitor;
      recorded.display = display;
      return makeMutterCaptureStream(bus_, active_, recorded, configuration, std::move(output), sampleQueue);
    }
    return Error{kCaptureErrorDomain, 3, "The display to share is no longer there."};
  }

  // The shared monitor's place, as its session knows it: input aims there.
  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    std::shared_ptr<MutterSession> session = active_->get();
    if (!session || session->display().id != display) return std::nullopt;
    return session->display().bounds;
  }

 private:
  const std::shared_ptr<MutterBus> bus_;
  const std::shared_ptr<ActiveSession> active_;
  std::mutex mutex_;
  std::vector<MutterMonitor> known_;
};

// Input goes to the running stream's session, in that monitor's own pixels;
// without one it is dropped.
class MutterInputPoster final : public InputPoster {
 public:
  explicit MutterInputPoster(std::shared_ptr<ActiveSession> active) : active_(std::move(active)) {}

  void post(const InputEvent& event) override {
    std::shared_ptr<MutterSession> session = active_->get();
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
        // mutter's steps go down and to the right.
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

// Mutter lets the user's own programs share the screen and drive input
// without asking: both are allowed while its interfaces are there. Without
// them the answer is no, and the reason is told once. Nothing is asked of the
// bus before the first question, so making this object costs nothing.
class MutterPermissions final : public Permissions {
 public:
  explicit MutterPermissions(std::ostream& diagnostics) : otherwise_(makeUnsupportedDesktop(diagnostics).permissions) {}
  bool screenCaptureAllowed() override { return MutterBus::available() || otherwise_->screenCaptureAllowed(); }
  bool inputAllowed() override { return MutterBus::available() || otherwise_->inputAllowed(); }
  void requestScreenCapture() override {}
  void requestInput() override {}

 private:
  std::unique_ptr<Permissions> otherwise_;
};

}  // namespace

bool gnomeAvailable() { return MutterBus::available(); }

WaylandDesktop makeGnomeDesktop(std::ostream& diagnostics) {
  auto bus = std::make_shared<MutterBus>();
  auto active = std::make_shared<ActiveSession>();
  return {std::make_unique<MutterScreenCapturer>(bus, active), std::make_unique<MutterInputPoster>(active),
          std::make_unique<MutterPermissions>(diagnostics)};
}

std::unique_ptr<Permissions> makeGnomePermissions(std::ostream& diagnostics) {
  return std::make_unique<MutterPermissions>(diagnostics);
}

}  // namespace tolmira::os::wayland
