#include "os/wayland/portal_desktop.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <utility>

#include "os/serial_queue.h"
#include "os/wayland/desktop_session_input.h"
#include "os/wayland/kept_portal_token.h"
#include "os/wayland/portal_session.h"
#include "os/wayland/screen_cast_stream.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {
namespace {

// A person reads the dialog and decides; one who walked away gets a refusal
// rather than a Start that never ends.
constexpr std::chrono::milliseconds kDialogAnswerLimit = std::chrono::minutes(2);
// With a kept permission the portal answers as fast as any of its calls; one
// that takes longer is showing its dialog, in an unattended run to nobody.
constexpr std::chrono::milliseconds kKeptGrantAnswerLimit = std::chrono::seconds(5);

// What the user allowed in the desktop's dialog: the open portal session, if
// any, and whether the last dialog was declined.
class PortalGrant {
 public:
  std::shared_ptr<PortalSession> session() {
    std::lock_guard lock(mutex_);
    if (session_ && session_->closed()) session_.reset();
    return session_;
  }
  bool declined() {
    std::lock_guard lock(mutex_);
    return declined_;
  }
  // The previous session, replaced by `session` (or by none).
  std::shared_ptr<PortalSession> replace(std::shared_ptr<PortalSession> session, bool declined) {
    std::lock_guard lock(mutex_);
    declined_ = declined;
    return std::exchange(session_, std::move(session));
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<PortalSession> session_;
  bool declined_ = false;
};

// Closed, not only dropped: a running stream still holds the session.
void endGrant(PortalGrant& grant) {
  if (auto session = grant.replace(nullptr, false)) session->close();
}

// The permissions are what the dialog allowed. Asking shows the dialog again
// (a new session replaces the old one), on a thread of its own, and answers
// once the user has.
//
// An unattended run opens its session with the kept permission instead, at
// once and again whenever it is asked while none is open (the desktop ended
// the last one, or the portal was not up yet at login); the questions answer
// what is open now and never wait.
class PortalPermissions final : public Permissions {
 public:
  PortalPermissions(PortalOpener open, std::shared_ptr<PortalGrant> grant, bool unattended, std::ostream& diagnostics)
      : open_(std::move(open)), grant_(std::move(grant)), unattended_(unattended), diagnostics_(diagnostics) {
    if (unattended_) current();
  }
  ~PortalPermissions() override {
    withdraw();
    queue_.reset();  // waits for a dialog wait, which the withdrawal has ended
  }

  bool screenCaptureAllowed() override { return current() != nullptr; }
  bool inputAllowed() override {
    auto session = current();
    return session && session->inputAllowed();
  }
  void requestScreenCapture() override {}
  void requestInput() override {}
  bool askedInDialog() override { return true; }
  void giveBack() override {
    withdraw();
    endGrant(*grant_);
    // Also after a dialog being answered right now, which would grant again.
    queue_->post([grant = grant_] { endGrant(*grant); });
  }

  void requestAccess(std::function<void()> answered) override {
    withdraw();
    auto cancel = std::make_shared<PortalCancel>();
    {
      std::lock_guard lock(mutex_);
      cancel_ = cancel;
    }
    queue_->post([this, cancel, answered = std::move(answered)] {
      // The old grant goes first: the desktop's indicator and the old
      // session's input end before the new question.
      grant_->replace(nullptr, false);
      auto opened = open_(*cancel);
      if (auto* refusal = std::get_if<PortalRefusal>(&opened)) {
        diagnostics_ << "Tolmira Support capture diagnostic: the desktop portal gave no screen sharing: "
                     << refusal->reason << ".\n";
        grant_->replace(nullptr, refusal->declined);
      } else {
        grant_->replace(std::get<std::shared_ptr<PortalSession>>(std::move(opened)), false);
      }
      answered();
    });
  }

 private:
  std::shared_ptr<PortalSession> current() {
    auto session = grant_->session();
    if (!session && unattended_ && !opening_.exchange(true)) requestAccess([this] { opening_ = false; });
    return session;
  }
  void withdraw() {
    std::lock_guard lock(mutex_);
    if (cancel_) cancel_->cancel();
  }

  const PortalOpener open_;
  const std::shared_ptr<PortalGrant> grant_;
  const bool unattended_;
  std::ostream& diagnostics_;
  std::atomic<bool> opening_{false};
  std::mutex mutex_;
  std::shared_ptr<PortalCancel> cancel_;
  std::unique_ptr<SerialQueue> queue_ = makeThreadSerialQueue("tolmira-portal");
};

// The shared monitor while the grant holds; a stream reads it from the
// portal's own PipeWire remote.
class PortalCast final : public DesktopSession {
 public:
  PortalCast(std::shared_ptr<PortalSession> session, int listener)
      : session_(std::move(session)), listener_(listener) {}
  ~PortalCast() override { session_->clearClosedListener(listener_); }
  const DisplayInfo& display() const override { return session_->display(); }
  void movePointer(double x, double y) override { session_->movePointer(x, y); }
  void pressButton(int evdevButton, bool pressed) override { session_->pressButton(evdevButton, pressed); }
  void turnWheel(bool horizontal, int steps) override { session_->turnWheel(horizontal, steps); }
  void pressKey(int evdevCode, bool pressed) override { session_->pressKey(evdevCode, pressed); }

 private:
  const std::shared_ptr<PortalSession> session_;
  const int listener_;
};

std::variant<std::shared_ptr<DesktopSession>, std::string> openCast(const std::shared_ptr<PortalSession>& session,
                                                                    CastCallbacks callbacks) {
  auto remote = session->openPipeWireRemote();
  if (auto* failure = std::get_if<std::string>(&remote)) return *failure;
  const int fd = std::get<int>(remote);
  const int listener = session->setClosedListener(std::move(callbacks.closed));
  auto cast = std::make_shared<PortalCast>(session, listener);
  callbacks.streamReady(fd, session->node());
  ::close(fd);
  return cast;
}

class PortalScreenCapturer final : public ScreenCapturer {
 public:
  PortalScreenCapturer(std::shared_ptr<PortalGrant> grant, std::shared_ptr<ActiveSession> active)
      : grant_(std::move(grant)), active_(std::move(active)) {}

  Displays shareableDisplays() override {
    auto session = grant_->session();
    if (!session) return Error{kCaptureErrorDomain, 1, "Screen sharing was not allowed in the desktop's dialog."};
    return std::vector<DisplayInfo>{session->display()};
  }

  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                   const StreamConfiguration& configuration,
                                                                   std::weak_ptr<StreamOutput> output,
                                                                   SerialQueue& sampleQueue) override {
    auto session = grant_->session();
    if (!session || session->display().id != display.id) {
      return Error{kCaptureErrorDomain, 3, "The display to share is no longer there."};
    }
    CastOpener open = [session](CastCallbacks callbacks) { return openCast(session, std::move(callbacks)); };
    return makeScreenCastStream(std::move(open), active_, display, configuration, std::move(output), sampleQueue);
  }

  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    std::shared_ptr<DesktopSession> session = active_->get();
    if (!session || session->display().id != display) return std::nullopt;
    return session->display().bounds;
  }

 private:
  const std::shared_ptr<PortalGrant> grant_;
  const std::shared_ptr<ActiveSession> active_;
};

}  // namespace

bool portalAvailable() { return PortalSession::available(); }

WaylandDesktop makePortalDesktop(PortalOpener open, bool unattended, std::ostream& diagnostics) {
  auto grant = std::make_shared<PortalGrant>();
  auto active = std::make_shared<ActiveSession>();
  return {std::make_unique<PortalScreenCapturer>(grant, active), makeDesktopSessionInputPoster(active),
          std::make_unique<PortalPermissions>(std::move(open), grant, unattended, diagnostics)};
}

WaylandDesktop makePortalDesktop(std::ostream& diagnostics) {
  auto bus = std::make_shared<MutterBus>();
  PortalOpener open = [bus](PortalCancel& cancel) { return PortalSession::open(bus, cancel, kDialogAnswerLimit); };
  return makePortalDesktop(std::move(open), false, diagnostics);
}

WaylandDesktop makeUnattendedPortalDesktop(std::ostream& diagnostics, std::shared_ptr<UserDefaults> defaults) {
  auto bus = std::make_shared<MutterBus>();
  PortalOpener open = [bus, defaults, &diagnostics](
                          PortalCancel& cancel) -> std::variant<std::shared_ptr<PortalSession>, PortalRefusal> {
    std::shared_ptr<PortalSession> session;
    auto withToken = [&](const std::string& token) -> std::variant<std::string, PortalRefusal> {
      auto opened = PortalSession::open(bus, cancel, kKeptGrantAnswerLimit, token);
      if (auto* refusal = std::get_if<PortalRefusal>(&opened)) return *refusal;
      session = std::get<std::shared_ptr<PortalSession>>(std::move(opened));
      return session->restoreToken();
    };
    if (auto refusal = openWithKeptToken(*defaults, withToken, diagnostics)) return *refusal;
    return session;
  };
  return makePortalDesktop(std::move(open), true, diagnostics);
}

}  // namespace tolmira::os::wayland
