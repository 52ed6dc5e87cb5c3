#include <mutex>
#include <ostream>

#include "os/wayland/desktop_session_input.h"
#include "os/wayland/mutter_session.h"
#include "os/wayland/screen_cast_stream.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {
namespace {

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
      CastOpener open = [bus = bus_, recorded, cursor = configuration.showsCursor](
                            CastCallbacks callbacks) -> std::variant<std::shared_ptr<DesktopSession>, std::string> {
        auto opened = MutterSession::open(bus, recorded, cursor, std::move(callbacks));
        if (auto* failure = std::get_if<std::string>(&opened)) return *failure;
        return std::get<std::shared_ptr<MutterSession>>(std::move(opened));
      };
      return makeScreenCastStream(std::move(open), active_, display, configuration, std::move(output), sampleQueue);
    }
    return Error{kCaptureErrorDomain, 3, "The display to share is no longer there."};
  }

  // The shared monitor's place, as its session knows it: input aims there.
  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    std::shared_ptr<DesktopSession> session = active_->get();
    if (!session || session->display().id != display) return std::nullopt;
    return session->display().bounds;
  }

 private:
  const std::shared_ptr<MutterBus> bus_;
  const std::shared_ptr<ActiveSession> active_;
  std::mutex mutex_;
  std::vector<MutterMonitor> known_;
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
  return {std::make_unique<MutterScreenCapturer>(bus, active), makeDesktopSessionInputPoster(active),
          std::make_unique<MutterPermissions>(diagnostics)};
}

std::unique_ptr<Permissions> makeGnomePermissions(std::ostream& diagnostics) {
  return std::make_unique<MutterPermissions>(diagnostics);
}

}  // namespace tolmira::os::wayland
