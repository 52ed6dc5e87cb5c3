#include <atomic>
#include <ostream>

#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {
namespace {

constexpr const char* kNoCapturePath =
    "this Wayland desktop offers no screen capture or remote input this program can use: neither the desktop "
    "portal's remote desktop (org.freedesktop.portal.RemoteDesktop, as on GNOME and KDE Plasma) nor GNOME's own "
    "screen cast nor a wlroots compositor's screen copy (as on sway); screen sharing on Wayland works through "
    "one of them, or in an X11 session";

class NoCapture final : public ScreenCapturer {
 public:
  Displays shareableDisplays() override { return Error{kCaptureErrorDomain, 1, kNoCapturePath}; }
  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo&, const StreamConfiguration&,
                                                                   std::weak_ptr<StreamOutput>, SerialQueue&) override {
    return Error{kCaptureErrorDomain, 1, kNoCapturePath};
  }
  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t) override { return std::nullopt; }
};

class NoInput final : public InputPoster {
 public:
  void post(const InputEvent&) override {}
};

// Says why once, the first time it is asked: the customer sees only the
// missing permission, whoever reads the diagnostics sees the reason.
class NoPermissions final : public Permissions {
 public:
  explicit NoPermissions(std::ostream& diagnostics) : diagnostics_(diagnostics) {}
  bool screenCaptureAllowed() override { return refuse(); }
  bool inputAllowed() override { return refuse(); }
  void requestScreenCapture() override { refuse(); }
  void requestInput() override { refuse(); }

 private:
  bool refuse() {
    if (!told_.exchange(true)) diagnostics_ << "Tolmira Support capture diagnostic: " << kNoCapturePath << ".\n";
    return false;
  }

  std::ostream& diagnostics_;
  std::atomic<bool> told_{false};
};

}  // namespace

WaylandDesktop makeUnsupportedDesktop(std::ostream& diagnostics) {
  return {std::make_unique<NoCapture>(), std::make_unique<NoInput>(), std::make_unique<NoPermissions>(diagnostics)};
}

}  // namespace tolmira::os::wayland
